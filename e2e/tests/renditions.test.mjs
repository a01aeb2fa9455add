// TIFF renditions in the real window: made off the window's thread, once per photo, at most
// 2400 pixels on the long side, while the window keeps answering.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { launchApp, tempFolder } from "../lib/app.mjs";

/** A width x height RGB TIFF, uncompressed, little-endian, one strip, a horizontal ramp. */
function tiff(width, height) {
  const row = Buffer.alloc(width * 3);
  for (let x = 0; x < width; x++) row.fill(Math.floor((x * 255) / width), x * 3, x * 3 + 3);
  const entries = [
    [256, 4, 1, width], // ImageWidth
    [257, 4, 1, height], // ImageLength
    [258, 3, 1, 8], // BitsPerSample
    [259, 3, 1, 1], // Compression: none
    [262, 3, 1, 2], // Photometric: RGB
    [273, 4, 1, 0], // StripOffsets (the data follows the directory)
    [277, 3, 1, 3], // SamplesPerPixel
    [278, 4, 1, height], // RowsPerStrip
    [279, 4, 1, row.length * height], // StripByteCounts
  ];
  const ifdSize = 2 + entries.length * 12 + 4;
  const dataOffset = 8 + ifdSize;
  const out = Buffer.alloc(dataOffset + row.length * height);
  out.write("II", 0, "ascii");
  out.writeUInt16LE(42, 2);
  out.writeUInt32LE(8, 4);
  out.writeUInt16LE(entries.length, 8);
  entries.forEach(([tag, type, count, value], i) => {
    const at = 10 + i * 12;
    out.writeUInt16LE(tag, at);
    out.writeUInt16LE(type, at + 2);
    out.writeUInt32LE(count, at + 4);
    if (type === 3) out.writeUInt16LE(value, at + 8);
    else out.writeUInt32LE(tag === 273 ? dataOffset : value, at + 8);
  });
  for (let y = 0; y < height; y++) row.copy(out, dataOffset + y * row.length);
  return out;
}

/** Loads the given URLs as the UI shows photos, while calling a command on the window's
 * thread over and over; resolves the pictures' sizes, the time until all showed and the
 * slowest answer of the command meanwhile. */
const LOAD_WHILE_CALLING = `
  const [urls, done] = arguments;
  (async () => {
    const start = performance.now();
    let loading = true;
    const load = (src) => new Promise((ok) => {
      const img = new Image();
      img.onload = () => ok([img.naturalWidth, img.naturalHeight]);
      img.onerror = () => ok("error");
      img.src = src;
    });
    const pictures = Promise.all(urls.map(load)).finally(() => { loading = false; });
    let slowest = 0;
    let calls = 0;
    while (loading) {
      const asked = performance.now();
      await window.__velmoraInvoke("get_app_version", {});
      slowest = Math.max(slowest, performance.now() - asked);
      calls++;
      await new Promise((r) => setTimeout(r, 10));
    }
    return { sizes: await pictures, ms: Math.round(performance.now() - start), slowest: Math.round(slowest), calls };
  })().then(done, (e) => done({ error: String(e) }));`;

describe("TIFF renditions", () => {
  let app;
  let url;
  before(async () => {
    const folder = tempFolder("velmora-renditions-");
    const path = join(folder, "scan 8000x6000.tif");
    writeFileSync(path, tiff(8000, 6000));
    url = "asset://localhost" + encodeURI(path);
    app = await launchApp();
    await app.waitFor("return !!document.querySelector('[data-testid=app-root]')");
  });
  after(async () => {
    await app?.close();
  });

  it("converts a large TIFF once for card, list row, inspector and zoom, off the window's thread", async () => {
    // Each view asks with its own URL, so that the web view's own cache cannot merge them.
    const views = ["card", "list", "inspector", "zoom"].map((view) => `${url}?${view}`);
    const first = await app.driver.executeAsyncScript(LOAD_WHILE_CALLING, views);
    assert.equal(first.error, undefined, first.error);
    console.log(
      `8000x6000 TIFF, 4 requests at once: ${first.ms} ms; slowest get_app_version meanwhile ` +
        `${first.slowest} ms over ${first.calls} calls`,
    );
    assert.deepEqual(first.sizes, Array(4).fill([2400, 1800]));
    // The window's thread never waits for a conversion (one full conversion takes seconds).
    assert.ok(first.slowest < 500, `the window answered within ${first.slowest} ms`);

    const again = await app.driver.executeAsyncScript(LOAD_WHILE_CALLING, [`${url}?again`]);
    console.log(`the same TIFF asked again: ${again.ms} ms`);
    assert.deepEqual(again.sizes, [[2400, 1800]]);
    assert.ok(again.ms < first.ms, "the rendition was kept");
  });
});
