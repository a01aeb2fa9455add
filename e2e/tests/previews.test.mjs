// Previews as bytes through preview:// in the real window: the camera's preview of a RAW file
// at display and full size, decoded by the page's image decoder, kept on disk for the next
// opening, and a clean failure for a file that is not there.
import assert from "node:assert/strict";
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { fixturesDir, fixturesMissing, launchApp } from "../lib/app.mjs";

/** The preview URL of a file: every byte outside unreserved characters and "/" percent-encoded. */
function previewUrl(path, query = "") {
  let out = "";
  for (const byte of Buffer.from(path, "utf8")) {
    const c = String.fromCharCode(byte);
    out += /[A-Za-z0-9\-._~/]/.test(c) ? c : `%${byte.toString(16).toUpperCase().padStart(2, "0")}`;
  }
  return `preview://localhost${out}${query}`;
}

/** Loads each URL into an <img> and waits for img.decode(); resolves, per URL, the decoded
 * size and the brightness of a pixel read back through a canvas (which needs the scheme's CORS
 * answer), or the error the decoder gave. */
const DECODE = `
  const [urls, done] = arguments;
  Promise.all(urls.map(async (src) => {
    const img = new Image();
    img.crossOrigin = "anonymous";
    img.src = src;
    const started = performance.now();
    try {
      await img.decode();
    } catch (error) {
      return { error: String(error) };
    }
    const ms = performance.now() - started;
    const canvas = document.createElement("canvas");
    canvas.width = 8;
    canvas.height = 8;
    const context = canvas.getContext("2d");
    context.drawImage(img, 0, 0, 8, 8);
    const [r, g, b] = context.getImageData(4, 4, 1, 1).data;
    return { size: [img.naturalWidth, img.naturalHeight], lit: r + g + b > 0, ms: Math.round(ms) };
  })).then(done, (e) => done([{ error: String(e) }]));`;

const nef = join(fixturesDir, "preview-only", "Nikon_D7100_NEF.NEF");
const cr3 = join(fixturesDir, "preview-only", "Canon_EOS-R6_Canon-R6-pruned.CR3");

describe("Previews through preview://", { skip: fixturesMissing }, () => {
  let app;
  before(async () => {
    app = await launchApp();
    await app.waitFor("return !!document.querySelector('[data-testid=app-root]')");
  });
  after(async () => {
    await app?.close();
  });

  it("serves a RAW file's display copy and full preview as pictures the page decodes", async () => {
    const results = await app.driver.executeAsyncScript(DECODE, [
      previewUrl(nef, "?v=3477280-1&kind=display&priority=current"),
      previewUrl(nef, "?kind=full&priority=next"),
      previewUrl(nef), // no version, no kind: the display copy
      previewUrl(cr3, "?kind=display"),
    ]);
    for (const result of results) assert.equal(result.error, undefined, result.error);
    assert.deepEqual(
      results.map((result) => result.size),
      [
        [2250, 1500], // the 6000 x 4000 camera preview reduced to 3/8 for the screen
        [6000, 4000],
        [2250, 1500],
        [1620, 1080], // the CR3's embedded preview, already small enough
      ],
    );
    assert.ok(
      results.every((result) => result.lit),
      "the pictures hold more than black",
    );
    console.log(`decode times (ms): ${results.map((result) => result.ms).join(", ")}`);
  });

  it("keeps display copies on disk, reports their size and clears them", async () => {
    const folder = join(app.home, ".cache", "velmora", "previews");
    const entries = () => readdirSync(folder).filter((name) => /^[0-9a-f]{64}\.jpg$/.test(name));
    assert.ok(entries().length >= 1, "the NEF's display copy is on disk");
    const info = await app.invoke("preview_cache_info", {});
    assert.equal(info.ok, true, info.error);
    assert.equal(info.value.files, entries().length);
    assert.ok(info.value.bytes > 100_000, `${info.value.bytes} bytes`);
    assert.equal(info.value.boundBytes, 2 * 1024 ** 3);
    assert.equal(info.value.folder, folder);

    const cleared = await app.invoke("preview_cache_clear", {});
    assert.equal(cleared.ok, true, cleared.error);
    assert.deepEqual([cleared.value.bytes, cleared.value.files], [0, 0]);
    assert.equal(entries().length, 0);

    // Made again after clearing (the memory cache went too).
    const [again] = await app.driver.executeAsyncScript(DECODE, [previewUrl(nef, "?v=again")]);
    assert.deepEqual(again.size, [2250, 1500]);
    assert.equal(entries().length, 1);
  });

  it("prepares a preview ahead without sending it, and serves it made", async () => {
    const cr2 = join(fixturesDir, "preview-only", "Canon_EOS-1Ds-Mark-III_CR2.CR2");
    const folder = join(app.home, ".cache", "velmora", "previews");
    const cleared = await app.invoke("preview_cache_clear", {});
    assert.equal(cleared.ok, true, cleared.error);
    const FETCH = `const [url, done] = arguments;
      fetch(url).then(async (answer) => done({ status: answer.status,
        length: (await answer.arrayBuffer()).byteLength }), (e) => done({ error: String(e) }));`;
    const prepared = await app.driver.executeAsyncScript(
      FETCH,
      previewUrl(cr2, "?v=1-2&kind=display&priority=rest&prepare=1"),
    );
    assert.deepEqual(prepared, { status: 204, length: 0 });
    assert.equal(readdirSync(folder).filter((name) => name.endsWith(".jpg")).length, 1);
    // A bad value is refused, as any other bad request; the picture itself then comes whole.
    const refused = await app.driver.executeAsyncScript(
      FETCH,
      previewUrl(cr2, "?kind=display&prepare=yes"),
    );
    assert.equal(refused.status, 400);
    const [shown] = await app.driver.executeAsyncScript(DECODE, [
      previewUrl(cr2, "?v=1-2&kind=display&priority=current"),
    ]);
    assert.equal(shown.error, undefined, shown.error);
    assert.ok(shown.size[0] > 0 && shown.lit);
  });

  it("fails cleanly for a file that is not there, a folder and a bad request", async () => {
    const results = await app.driver.executeAsyncScript(DECODE, [
      previewUrl(join(fixturesDir, "no such photo.NEF")),
      previewUrl(fixturesDir),
      previewUrl(nef, "?kind=huge"),
      previewUrl(join(fixturesDir, "SOURCES.md")),
    ]);
    for (const result of results) assert.ok(result.error, JSON.stringify(result));
    // The window is still answering after the failures.
    const version = await app.invoke("get_app_version", {});
    assert.equal(version.ok, true);
  });
});
