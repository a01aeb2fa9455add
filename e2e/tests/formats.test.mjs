// The table of photo formats (data/formats.json) in the real window: the file chooser offers
// every extension a folder lists, in lower and upper case, and an opened folder lists its HEIF
// files as it lists HEIC (through the same rendition), and the RAW types of older cameras.
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { repoRoot, tempFolder } from "../lib/app.mjs";
import { byTestId, clickAt, launchAtStart, shown } from "../lib/page.mjs";
import { answerFolderDialog } from "../lib/shoot.mjs";

const table = JSON.parse(readFileSync(join(repoRoot, "data/formats.json"), "utf8"));
const extensions = table.formats.flatMap((format) => format.extensions);

describe("the table of photo formats", () => {
  let app;
  before(async () => {
    app = await launchAtStart();
  });
  after(async () => {
    await app?.close();
  });

  it("has the file chooser offer every extension of the table", async () => {
    const accept = await app.driver.executeScript(`return ${byTestId("file-chooser")}.accept`);
    const offered = accept.split(",");
    assert.ok(extensions.length >= 35, `${extensions.length} extensions`);
    for (const extension of extensions) {
      assert.ok(offered.includes(`.${extension}`), `.${extension} offered`);
      assert.ok(offered.includes(`.${extension.toUpperCase()}`), `.${extension.toUpperCase()}`);
    }
  });

  it("lists a folder's HEIF file like its HEIC, and the older RAW types", async () => {
    const folder = tempFolder("velmora-formats-");
    const photos = ["a.heif", "b.HEIC", "c.SR2", "d.srf", "e.3fr", "f.MEF", "g.mrw", "h.ERF"];
    for (const name of photos) writeFileSync(join(folder, name), `bytes of ${name}`);
    writeFileSync(join(folder, "notes.txt"), "text");
    await answerFolderDialog(app, folder);
    await clickAt(app, ".start__tile--folder");
    await shown(app, "workspace");
    const rows = await app.waitFor(
      `const names = [...document.querySelectorAll('.ws-row__name')].map((e) => e.textContent);
       return names.length === arguments[0] ? names : null;`,
      {},
      photos.length,
    );
    assert.deepEqual(rows, photos);
    // Its bytes are no picture: the reason is the rendition's, the route a HEIF takes.
    const reason = await app.waitFor(
      `return document.querySelector('[data-testid="front-card"] .card__error')?.textContent;`,
      { timeout: 20000 },
    );
    assert.equal(reason, "The picture could not be converted");
    await app.screenshot("formats-listed");
  });
});
