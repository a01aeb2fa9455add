// File names that are not valid UTF-8 in the real window: a Latin-1 name and a name holding a
// literal U+FFFD look alike, yet each listed path must reach its own file, through the
// commands and through the asset: scheme.
import assert from "node:assert/strict";
import { linkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { fixturesDir, fixturesMissing, launchApp, tempFolder } from "../lib/app.mjs";
import { assetUrl } from "../lib/page.mjs";
import { png } from "../lib/shoot.mjs";

describe("names that are not valid UTF-8", () => {
  let app;
  let folder;
  // Raw name bytes and the picture size that tells each file apart.
  const files = [
    { name: Buffer.from("caf\xe9.png", "latin1"), width: 3, height: 2 },
    { name: Buffer.from("caf\ufffd.png", "utf8"), width: 5, height: 4 },
    { name: Buffer.from("caf\xff.png", "latin1"), width: 7, height: 6 },
  ];
  before(async () => {
    folder = tempFolder("velmora-names-");
    for (const [i, file] of files.entries()) {
      // Trailing bytes after the last chunk give each file its own length.
      file.bytes = Buffer.concat([png(file.width, file.height), Buffer.alloc(i * 7)]);
      writeFileSync(Buffer.concat([Buffer.from(`${folder}/`), file.name]), file.bytes);
    }
    app = await launchApp();
  });
  after(async () => {
    await app?.close();
  });

  /** The listed entry of each file, found by its size (every file differs in length). */
  async function listed() {
    const listing = await app.invoke("list_folder", { folderPath: folder });
    assert.equal(listing.ok, true, listing.error);
    assert.equal(listing.value.files.length, files.length);
    return files.map((file) => {
      const entry = listing.value.files.find((e) => e.size === file.bytes.length);
      assert.ok(entry, `no entry of ${file.bytes.length} bytes`);
      return entry;
    });
  }

  it("lists look-alike names under distinct paths", async () => {
    const entries = await listed();
    assert.equal(new Set(entries.map((e) => e.path)).size, files.length);
    for (const entry of entries) assert.equal(entry.name, "caf\ufffd.png");
    // A valid name keeps its path as it is.
    assert.equal(entries[1].path, join(folder, "caf\ufffd.png"));
  });

  it("reads and decodes each file through its own path", async () => {
    const entries = await listed();
    for (const [i, entry] of entries.entries()) {
      const slice = await app.invoke("read_file_slice", { filePath: entry.path });
      assert.equal(slice.ok, true, slice.error);
      assert.equal(slice.value.error, null);
      assert.equal(slice.value.data, files[i].bytes.toString("base64"));
      const decoded = await app.invoke("decode_raw_path", { filePath: entry.path });
      assert.equal(decoded.ok, true, decoded.error);
      assert.equal(decoded.value.error, null);
      assert.equal(decoded.value.jpeg, files[i].bytes.toString("base64"));
    }
  });

  it("shows each file's own picture through its asset URL", async () => {
    const entries = await listed();
    for (const [i, entry] of entries.entries()) {
      const size = await app.driver.executeAsyncScript(
        `const [url, done] = arguments;
         const img = new Image();
         img.onload = () => done([img.naturalWidth, img.naturalHeight]);
         img.onerror = () => done("failed to load " + url);
         img.src = url;`,
        assetUrl(entry.path),
      );
      assert.deepEqual(size, [files[i].width, files[i].height], entry.path);
    }
  });

  it(
    "decodes a RAW file under a Latin-1 name as under a plain one",
    { skip: fixturesMissing },
    async () => {
      const rawFolder = tempFolder("velmora-names-raw-");
      const source = join(fixturesDir, "Nikon_D500_DSC8695.dng");
      linkSync(source, Buffer.from(`${rawFolder}/shot \xe9.dng`, "latin1"));
      linkSync(source, join(rawFolder, "shot.dng"));
      const listing = await app.invoke("list_folder", { folderPath: rawFolder });
      const [plain, latin1] = ["shot.dng", "shot \ufffd.dng"].map((name) =>
        listing.value.files.find((entry) => entry.name === name),
      );
      assert.notEqual(latin1.path, join(rawFolder, "shot \ufffd.dng"));
      const decode = (entry) => app.invoke("decode_raw_path", { filePath: entry.path });
      const expected = await decode(plain);
      const actual = await decode(latin1);
      assert.equal(expected.value.error, null);
      assert.equal(actual.value.error, null);
      assert.equal(actual.value.source, expected.value.source);
      assert.equal(actual.value.jpeg, expected.value.jpeg);
    },
  );
});
