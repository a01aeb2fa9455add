// The app window as the X server sees it: finding windows, sending input with xdotool, dumping
// pixels with xwd, reading a pixel, and saving a dump as PNG. (WebKitWebDriver's own input and
// screenshots wait for a composited frame, which never comes when the web view draws without
// compositing, as it does on machines without a GPU.)
import { execFileSync } from "node:child_process";
import { deflateSync } from "node:zlib";
import { waitUntil } from "./wait.mjs";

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

/** Runs xdotool with `args` (numbers welcome); throws when it fails. Returns its output. */
export function xdotool(...args) {
  return execFileSync("xdotool", args.map(String), { encoding: "utf8" }).trim();
}

/** The ids of the visible windows whose name matches `pattern` (a regular expression). */
function windowsNamed(pattern) {
  const found = run("xdotool", ["search", "--onlyvisible", "--name", pattern]);
  return (found?.toString().trim() ?? "").split("\n").filter(Boolean);
}

/** Waits for a visible window named `pattern` that `accept(id)` takes; returns its id. */
export function findWindow(pattern, { timeout = 10000, accept = () => true } = {}) {
  return waitUntil(() => windowsNamed(pattern).findLast(accept), {
    timeout,
    interval: 20,
    what: `a window named ${pattern}`,
  });
}

/**
 * The id of the main Velmora window, looked up afresh. Tooltips and popups carry the
 * same name, so the main window is told apart by its width.
 */
export function velmoraWindow(timeout = 40000) {
  return findWindow("^Velmora$", {
    timeout,
    accept: (id) => /Width: 1280/.test(run("xwininfo", ["-id", id])?.toString() ?? ""),
  }).catch(() => {
    throw new Error("the Velmora window did not appear");
  });
}

/** The window's pixels as an XWD dump (null when the window cannot be read). */
export function dumpWindow(id) {
  return run("xwd", ["-id", id, "-silent"]);
}

/**
 * Waits until the window's pixels stay the same for `quiet` ms (an animation has ended, typed
 * text is drawn) and returns them.
 */
export async function stillWindow(id, { quiet = 200, timeout = 10000 } = {}) {
  let last = dumpWindow(id);
  let since = Date.now();
  return waitUntil(
    () => {
      const now = dumpWindow(id);
      if (!now || !last || !now.equals(last)) {
        last = now;
        since = Date.now();
        return null;
      }
      return Date.now() - since >= quiet ? now : null;
    },
    { timeout, interval: 40, what: `window ${id} to stop changing` },
  );
}

/** Waits until the window's pixels differ from the dump `before`, then until they are still. */
export async function changedWindow(id, before, { timeout = 10000 } = {}) {
  await waitUntil(
    () => {
      const now = dumpWindow(id);
      return now && !now.equals(before);
    },
    { timeout, interval: 20, what: `window ${id} to change` },
  );
  return stillWindow(id, { timeout });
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

/** One PNG chunk: length, type, data and CRC. */
export function pngChunk(type, data) {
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
