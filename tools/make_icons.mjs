// Draws the application icon (an accent "V" on the dark background, in a rounded square)
// as PNG files of the sizes the desktop asks for, and the same drawing as the scalable SVG.
// Run once; the files are committed.
//   node tools/make_icons.mjs data/icons
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { deflateSync } from "node:zlib";

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc32 = (bytes) => {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};
function chunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const out = Buffer.alloc(8 + data.length + 4);
  out.writeUInt32BE(data.length, 0);
  body.copy(out, 4);
  out.writeUInt32BE(crc32(body), 8 + data.length);
  return out;
}
function png(size, pixel) {
  const rows = [];
  for (let y = 0; y < size; y++) {
    const row = Buffer.alloc(1 + size * 4);
    for (let x = 0; x < size; x++) row.set(pixel(x + 0.5, y + 0.5, size), 1 + x * 4);
    rows.push(row);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 6, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(Buffer.concat(rows))),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}
const distanceToSegment = (px, py, ax, ay, bx, by) => {
  const t = Math.max(0, Math.min(1, ((px - ax) * (bx - ax) + (py - ay) * (by - ay)) / ((bx - ax) ** 2 + (by - ay) ** 2)));
  return Math.hypot(px - (ax + t * (bx - ax)), py - (ay + t * (by - ay)));
};
function icon(x, y, size) {
  const u = x / size;
  const v = y / size;
  const radius = 0.22;
  const cx = Math.min(Math.max(u, radius), 1 - radius);
  const cy = Math.min(Math.max(v, radius), 1 - radius);
  const outside = Math.hypot(u - cx, v - cy) - radius;
  if (outside > 0) return [0, 0, 0, 0];
  const stroke = Math.min(
    distanceToSegment(u, v, 0.28, 0.28, 0.5, 0.74),
    distanceToSegment(u, v, 0.72, 0.28, 0.5, 0.74),
  );
  return stroke < 0.075 ? [129, 140, 248, 255] : [13, 13, 15, 255];
}

// The same geometry in a 128-unit square: the corners' radius, the V's two strokes (round
// ends, 0.15 of the side wide), the two colours.
const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 128 128">
  <rect width="128" height="128" rx="28.16" fill="#0D0D0F"/>
  <polyline points="35.84,35.84 64,94.72 92.16,35.84" fill="none" stroke="#818CF8"
    stroke-width="19.2" stroke-linecap="round" stroke-linejoin="round"/>
</svg>
`;

const target = process.argv[2] ?? "data/icons";
mkdirSync(join(target, "hicolor", "scalable", "apps"), { recursive: true });
writeFileSync(join(target, "hicolor", "scalable", "apps", "com.velmora.desktop.svg"), svg);
const sizes = [
  ["16x16", 16],
  ["32x32", 32],
  ["48x48", 48],
  ["64x64", 64],
  ["128x128", 128],
  ["128x128@2", 256],
  ["256x256", 256],
  ["512x512", 512],
];
for (const [name, size] of sizes) {
  const folder = join(target, "hicolor", name, "apps");
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, "com.velmora.desktop.png"), png(size, icon));
}
