// The app window as the X server sees it: finding it, dumping its pixels with xwd, reading a
// pixel, and saving a dump as PNG. (WebKitWebDriver's own screenshot waits for a composited
// frame, which never comes when the web view draws without compositing, as it does on
// machines without a GPU.)
import { execFileSync } from "node:child_process";
import { deflateSync } from "node:zlib";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Runs a program and returns its standard output, or null when it fails. */
export function run(program, args) {
  try {
    return execFileSync(program, args, {
      encoding: "buffer",
      maxBuffer: 64 * 1024 * 1024,
      stdio: ["ignore", "pipe", "ignore"],
    });
  } catch {
    return null;
  }
}

/**
 * The id of the main Velmora window, looked up afresh. Tooltips and popups carry the
 * same name, so the main window is told apart by its width.
 */
export async function velmoraWindow(timeout = 40000) {
  const deadline = Date.now() + timeout;
  while (Date.now() < deadline) {
    const found = run("xdotool", ["search", "--onlyvisible", "--name", "^Velmora$"]);
    const ids = (found?.toString().trim() ?? "").split("\n").filter(Boolean);
    const main = ids.find((id) =>
      /Width: 1280/.test(run("xwininfo", ["-id", id])?.toString() ?? ""),
    );
    if (main) return main;
    await sleep(20);
  }
  throw new Error("the Velmora window did not appear");
}

function xwdLayout(xwd) {
  const field = (i) => xwd.readUInt32BE(i * 4);
  const layout = {
    headerSize: field(0),
    width: field(4),
    height: field(5),
    byteOrder: field(7),
    bitsPerPixel: field(11),
    bytesPerLine: field(12),
    colormapEntries: field(19),
  };
  if (layout.bitsPerPixel !== 32 && layout.bitsPerPixel !== 24)
    throw new Error(`unexpected ${layout.bitsPerPixel} bits per pixel`);
  return layout;
}

function rgbAt(xwd, layout, x, y) {
  const bytes = layout.bitsPerPixel / 8;
  const offset =
    layout.headerSize + layout.colormapEntries * 12 + y * layout.bytesPerLine + x * bytes;
  const value =
    layout.byteOrder === 0 ? xwd.readUIntLE(offset, bytes) : xwd.readUIntBE(offset, bytes);
  return value & 0xffffff;
}

/** The pixel at (x, y) of an XWD dump (24 or 32 bits per pixel), as "#RRGGBB". */
export function pixelOf(xwd, x, y) {
  const value = rgbAt(xwd, xwdLayout(xwd), x, y);
  return `#${value.toString(16).toUpperCase().padStart(6, "0")}`;
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function pngChunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

/** An XWD dump as an RGB PNG. */
export function pngOfXwd(xwd) {
  const layout = xwdLayout(xwd);
  const rows = Buffer.alloc(layout.height * (1 + layout.width * 3));
  let at = 0;
  for (let y = 0; y < layout.height; y++) {
    rows[at++] = 0; // no filter
    for (let x = 0; x < layout.width; x++) {
      const value = rgbAt(xwd, layout, x, y);
      rows[at++] = value >> 16;
      rows[at++] = (value >> 8) & 0xff;
      rows[at++] = value & 0xff;
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(layout.width, 0);
  header.writeUInt32BE(layout.height, 4);
  header.set([8, 2, 0, 0, 0], 8); // 8 bits, RGB
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk("IHDR", header),
    pngChunk("IDAT", deflateSync(rows)),
    pngChunk("IEND", Buffer.alloc(0)),
  ]);
}
