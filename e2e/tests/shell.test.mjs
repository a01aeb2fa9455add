// The window, the page shell, the packed pages, the asset scheme and the bridge.
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { appVersion, launchApp, tempFolder, withApp } from "../lib/app.mjs";
import { assetUrl } from "../lib/page.mjs";
import { largeAnonymousMappingsMiB, webProcessesOf } from "../lib/processes.mjs";

// A 2 x 1 PNG.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAAEElEQVR4nGP4z8DAwMDAAAAP/gH/6bJ2mAAAAABJRU5ErkJggg==",
  "base64",
);
const PNG_SIZE = PNG.length;

/** A width x height RGB TIFF, uncompressed, little-endian. */
function tiff(width, height) {
  const pixels = Buffer.alloc(width * height * 3, 0x80);
  const entries = [
    [256, 3, 1, width], // ImageWidth
    [257, 3, 1, height], // ImageLength
    [258, 3, 1, 8], // BitsPerSample (8 for each sample)
    [259, 3, 1, 1], // Compression: none
    [262, 3, 1, 2], // Photometric: RGB
    [273, 4, 1, 0], // StripOffsets (patched below)
    [277, 3, 1, 3], // SamplesPerPixel
    [278, 3, 1, height], // RowsPerStrip
    [279, 4, 1, pixels.length], // StripByteCounts
  ];
  const ifdOffset = 8;
  const ifdSize = 2 + entries.length * 12 + 4;
  const dataOffset = ifdOffset + ifdSize;
  const out = Buffer.alloc(dataOffset + pixels.length);
  out.write("II", 0, "ascii");
  out.writeUInt16LE(42, 2);
  out.writeUInt32LE(ifdOffset, 4);
  out.writeUInt16LE(entries.length, ifdOffset);
  entries.forEach(([tag, type, count, value], i) => {
    const at = ifdOffset + 2 + i * 12;
    out.writeUInt16LE(tag, at);
    out.writeUInt16LE(type, at + 2);
    out.writeUInt32LE(count, at + 4);
    if (type === 3) out.writeUInt16LE(value, at + 8);
    else out.writeUInt32LE(tag === 273 ? dataOffset : value, at + 8);
  });
  out.writeUInt32LE(0, ifdOffset + 2 + entries.length * 12);
  pixels.copy(out, dataOffset);
  return out;
}

describe("app window and bridge", () => {
  let app;
  before(async () => {
    app = await launchApp();
  });
  after(async () => {
    await app?.close();
  });

  it("replaces the loading placeholder with the UI", async () => {
    await app.waitFor(
      "return !document.getElementById('velmora-placeholder') && !!document.querySelector('[data-testid=app-root]')",
    );
    const title = await app.driver.getTitle();
    assert.equal(title, "Velmora — Fast RAW Photo Culling");
    await app.screenshot("shell-window");
  });

  it("opens a 1280 x 820 window", async () => {
    const size = await app.driver.executeScript("return [window.innerWidth, window.innerHeight]");
    assert.deepEqual(size, [1280, 820]);
  });

  it("serves the page shell with its placeholder, metadata and policy", async () => {
    const page = await app.driver.executeAsyncScript(`
      const done = arguments[0];
      fetch("/").then(async (r) => done({ status: r.status, csp: r.headers.get("content-security-policy"), body: await r.text() }),
                      (e) => done({ error: String(e) }));`);
    assert.equal(page.status, 200);
    assert.match(page.body, /Starting Velmora…/);
    assert.match(
      page.body,
      /<meta name="description" content="Fast RAW photo culling for photographers — Velmora"/,
    );
    assert.match(page.body, /photo culling, RAW photos, Sony ARW, photographer tool, fast culling/);
    assert.match(
      page.csp,
      /^default-src 'self' asset: preview: blob: data:; img-src 'self' asset: preview: blob: data:; script-src 'self' 'unsafe-inline' 'sha256-[A-Za-z0-9+/=]+'; style-src 'self' 'unsafe-inline'; connect-src 'self' preview:$/,
    );
  });

  it("answers unknown page paths with index.html and /404 with the not-found page", async () => {
    const [missing, notFound] = await app.driver.executeAsyncScript(`
      const done = arguments[0];
      Promise.all(["/no/such/page", "/404"].map((p) => fetch(p).then((r) => r.text()))).then(done);`);
    assert.match(missing, /Starting Velmora…/);
    assert.match(notFound, /This page could not be found/);
  });

  it("answers get_app_version through invoke", async () => {
    assert.deepEqual(await app.invoke("get_app_version"), { ok: true, value: appVersion });
  });

  it("rejects bad calls with the exact texts", async () => {
    const cases = [
      ["no_such_command", {}, "Command no_such_command not found"],
      ["Get_App_Version", {}, "Command Get_App_Version not found"],
      [
        "list_folder",
        {},
        "invalid args `folderPath` for command `list_folder`: command list_folder missing required key folderPath",
      ],
      [
        "delete_permanent",
        { files: ["/tmp/velmora-never-exists"], confirm: "true" },
        "invalid args `confirm` for command `delete_permanent`: invalid type: string, expected a boolean",
      ],
    ];
    for (const [name, args, text] of cases) {
      assert.deepEqual(await app.invoke(name, args), { ok: false, error: text }, name);
    }
  });

  it('leaves a file alone when delete_permanent\'s confirm is the string "true"', async () => {
    const folder = tempFolder();
    const photo = join(folder, "keep me.jpg");
    writeFileSync(photo, "not really a photo");
    const answer = await app.invoke("delete_permanent", { files: [photo], confirm: "true" });
    assert.equal(answer.ok, false);
    const list = await app.invoke("list_folder", { folderPath: folder });
    assert.deepEqual(
      list.value.files.map((f) => f.name),
      ["keep me.jpg"],
    );
  });

  it("serves local photos on the asset scheme, whole and by range", async () => {
    const folder = tempFolder();
    const photo = join(folder, "space & ünïcode #1.png");
    writeFileSync(photo, PNG);
    const url = assetUrl(photo);
    // The page's own policy keeps fetch() to its origin, so the image is loaded as the UI
    // loads photos, and the byte ranges are asked from a page served by the asset scheme.
    const image = await app.driver.executeAsyncScript(
      `const [url, done] = arguments;
       const load = (src) => new Promise((ok) => { const img = new Image(); img.onload = () => ok(img.naturalWidth); img.onerror = () => ok("error"); img.src = src; });
       Promise.all([load(url), load(url + ".gone"), load("asset://localhost/tmp/..%2Fetc/passwd")]).then(done);`,
      url,
    );
    assert.deepEqual(image, [2, "error", "error"]);

    // The web view cannot show TIFF; the asset scheme serves a JPEG rendition of it.
    const tiffPath = join(folder, "scan.tif");
    writeFileSync(tiffPath, tiff(3, 2));
    const tiffImage = await app.driver.executeAsyncScript(
      `const [url, done] = arguments;
       const img = new Image();
       img.onload = () => done([img.naturalWidth, img.naturalHeight]);
       img.onerror = () => done("error");
       img.src = url;`,
      assetUrl(tiffPath),
    );
    assert.deepEqual(tiffImage, [3, 2]);

    // The window shows nothing but the app's own pages: the ranges are asked from one of its
    // pages that carries no policy of its own (the style sheet, shown as a document).
    const styleSheet = await app.driver.executeScript(
      "return document.querySelector('link[rel=stylesheet]').href",
    );
    await app.driver.get(styleSheet);
    const result = await app.driver.executeAsyncScript(
      `const [url, done] = arguments;
       (async () => {
         const whole = await fetch(url);
         const ranged = await fetch(url, { headers: { Range: "bytes=1-3" } });
         const several = await fetch(url, { headers: { Range: "bytes=1-3, 5-6" } });
         const missing = await fetch(url + ".gone").then((r) => r.status, () => "failed");
         const upward = await fetch("asset://localhost/tmp/..%2Fetc/passwd").then((r) => r.status, () => "failed");
         return {
           type: whole.headers.get("content-type"), size: (await whole.arrayBuffer()).byteLength,
           origin: location.origin,
           rangeStatus: ranged.status, rangeText: await ranged.text(),
           severalType: several.headers.get("content-type"), severalBody: await several.text(),
           missing, upward,
         };
       })().then(done, (e) => done({ error: String(e) }));`,
      url,
    );
    await app.driver.get("velmora://localhost/index.html");
    assert.equal(result.error, undefined, result.error);
    // These fetches cross origins (CORS mode): each succeeded only because the answer allows
    // the page origin. Being cross-origin, they cannot read the Access-Control-Allow-Origin
    // and Content-Range headers themselves (the unit tests hold Content-Range).
    assert.equal(result.origin, "velmora://localhost");
    assert.equal(result.type, "image/png");
    assert.equal(result.size, PNG_SIZE);
    assert.equal(result.rangeStatus, 206);
    assert.equal(result.rangeText, "PNG");
    assert.match(result.severalType, /^multipart\/byteranges; boundary=/);
    assert.ok(result.severalBody.includes(`Content-Range: bytes 1-3/${PNG_SIZE}\r\n\r\nPNG\r\n`));
    assert.ok(
      result.severalBody.includes(`Content-Range: bytes 5-6/${PNG_SIZE}\r\n\r\n\n\x1a\r\n`),
    );
    assert.equal(result.missing, 404);
    assert.equal(result.upward, 403);
  });
});

describe("bridge speed", () => {
  it("brings a 3 MB JPEG from decode_raw_path to decoded bytes in the page", async () => {
    await withApp(async (app) => {
      const folder = tempFolder();
      const photo = join(folder, "big.jpg");
      const bytes = Buffer.alloc(3 * 1024 * 1024);
      for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 2654435761) >>> 24;
      bytes.set([0xff, 0xd8, 0xff, 0xe0], 0);
      bytes.set([0xff, 0xd9], bytes.length - 2);
      writeFileSync(photo, bytes);
      const timings = await app.driver.executeAsyncScript(
        `const [path, done] = arguments;
         (async () => {
           const times = [];
           let size = 0;
           for (let i = 0; i < 12; i++) {
             const start = performance.now();
             const result = await window.__velmoraInvoke("decode_raw_path", { filePath: path });
             // The page's own decoder (website/src/bridge/base64.ts) uses the native one.
             const decoded = Uint8Array.fromBase64(result.jpeg);
             size = decoded.length;
             times.push(performance.now() - start);
           }
           return { times, size };
         })().then(done, (e) => done({ error: String(e) }));`,
        photo,
      );
      assert.equal(timings.error, undefined, timings.error);
      assert.equal(timings.size, bytes.length);
      const sorted = timings.times.slice(2).sort((a, b) => a - b);
      const median = sorted[Math.floor(sorted.length / 2)];
      // A measurement, not a pass/fail bound: shared CI machines are too noisy for one.
      console.log(`decode_raw_path 3 MB JPEG through the bridge: median ${median.toFixed(1)} ms`);
    });
  });
});

describe("web content process heap", () => {
  it("decodes a 24-megapixel picture into reused heap memory, not a mapping of its own", async () => {
    await withApp(async (app) => {
      const [pid] = webProcessesOf(app);
      assert.ok(pid, "the web content process was found");
      const environ = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
      assert.ok(environ.includes("Malloc=1"), "WebKit uses glibc's allocator");
      assert.ok(environ.some((v) => v.startsWith("GLIBC_TUNABLES=glibc.malloc.arena_max=1")));
      assert.match(readFileSync(`/proc/${pid}/maps`, "utf8"), /libvelmora_web_process\.so/);
      // A 6000 x 4000 JPEG made in the page, then decoded three times: 96 MB of pixels each.
      const times = await app.driver.executeAsyncScript(
        `const done = arguments[0];
         (async () => {
           const canvas = document.createElement("canvas");
           canvas.width = 6000;
           canvas.height = 4000;
           const ctx = canvas.getContext("2d");
           ctx.fillStyle = "#3a6";
           ctx.fillRect(0, 0, 6000, 4000);
           ctx.fillStyle = "#c42";
           ctx.fillRect(1000, 1000, 3000, 2000);
           const blob = await new Promise((resolve) => canvas.toBlob(resolve, "image/jpeg", 0.9));
           canvas.width = canvas.height = 0;
           const times = [];
           for (let i = 0; i < 3; i++) {
             const url = URL.createObjectURL(blob);
             const image = new Image();
             image.src = url;
             const start = performance.now();
             await image.decode();
             times.push(Math.round(performance.now() - start));
             window.__keep = image; // the last picture stays decoded while the maps are read
           }
           return times;
         })().then(done, (e) => done({ error: String(e) }));`,
      );
      assert.ok(Array.isArray(times), JSON.stringify(times));
      console.log(`24-megapixel decode in the web view: ${times.join(", ")} ms`);
      assert.deepEqual(largeAnonymousMappingsMiB(pid), []);
    });
  });
});

describe("theme at start-up", () => {
  it("applies the stored light theme before the UI script runs", async () => {
    await withApp(async (app) => {
      await app.driver.executeScript("localStorage.setItem('velmora-theme', 'light')");
      await app.driver.navigate().refresh();
      await app.waitFor("return document.readyState === 'complete'");
      const [theme, background] = await app.driver.executeScript(
        "return [document.documentElement.getAttribute('data-theme'), getComputedStyle(document.body).backgroundColor]",
      );
      assert.equal(theme, "light");
      assert.equal(background, "rgb(244, 244, 248)");
      await app.screenshot("shell-light");
    });
  });
});
