// XMP sidecars in the real window: with "Write XMP sidecars" on, a folder of real RAW files is
// decided by keys and exiftool finds the ratings in the sidecars; another tool's sidecar keeps
// its edit history, a rejection made elsewhere shows as a hint, a corrupt sidecar stays as it
// was with its notice, and a CR3's EXIF comes from the backend.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { fixturesDir, fixturesMissing, tempFolder } from "../lib/app.mjs";
import { byTestId, clickAt, launchAtStart, pressKey, shown } from "../lib/page.mjs";
import { answerFolderDialog, copyShoot, hasExiftool } from "../lib/shoot.mjs";
import { settle } from "../lib/wait.mjs";

const darktableSidecar = `<?xml version="1.0" encoding="UTF-8"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="XMP Core 4.4.0-Exiv2">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:xmp="http://ns.adobe.com/xap/1.0/"
    xmlns:darktable="http://darktable.sf.net/"
    xmlns:dc="http://purl.org/dc/elements/1.1/"
    xmlns:acme="http://example.com/acme/1.0/"
    xmp:Rating="3"
    darktable:history_end="1"
    acme:Project="Harbour shoot">
   <darktable:history>
    <rdf:Seq>
     <rdf:li darktable:operation="exposure" darktable:enabled="1" darktable:params="00000000"/>
    </rdf:Seq>
   </darktable:history>
   <dc:subject><rdf:Bag><rdf:li>harbour</rdf:li><rdf:li>boats</rdf:li></rdf:Bag></dc:subject>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
`;

const rejectedSidecar = `<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmp:Rating="-1"/>
 </rdf:RDF>
</x:xmpmeta>
`;

/** Every XMP property of a sidecar as exiftool reads it; null when the file is missing. */
function xmpOf(path) {
  if (!existsSync(path)) return null;
  const [tags] = JSON.parse(
    execFileSync("exiftool", ["-json", "-struct", "-G1", "-XMP:all", path], { encoding: "utf8" }),
  );
  delete tags.SourceFile;
  return tags;
}

const ratingOf = (path) => xmpOf(path)?.["XMP-xmp:Rating"] ?? null;

describe("XMP sidecars", { skip: fixturesMissing || !hasExiftool }, () => {
  let app;
  let folder;
  let corruptMtime;
  const corrupt = darktableSidecar.slice(0, 400);
  before(async () => {
    folder = tempFolder("velmora-sidecars-");
    copyShoot(folder); // shot_1.dng … shot_6.dng
    copyFileSync(
      join(fixturesDir, "preview-only/Canon_EOS-R6_Canon-R6-pruned.CR3"),
      join(folder, "shot_7.CR3"),
    );
    copyFileSync(
      join(fixturesDir, "preview-only/Canon_EOS-R6_canon-r6.cr3"),
      join(folder, "shot_8.cr3"),
    );
    writeFileSync(join(folder, "shot_4.xmp"), darktableSidecar);
    writeFileSync(join(folder, "shot_5.NEF.xmp"), rejectedSidecar);
    writeFileSync(join(folder, "shot_6.xmp"), corrupt);
    corruptMtime = statSync(join(folder, "shot_6.xmp")).mtimeMs;
    const home = tempFolder("velmora-home-");
    app = await launchAtStart({ home, env: { XDG_STATE_HOME: join(home, ".local/state") } });
  });
  after(async () => {
    await app?.close();
  });

  it("opens the folder and shows the rejection made elsewhere as a hint only", async () => {
    await answerFolderDialog(app, folder);
    await clickAt(app, ".start__tile--folder");
    await shown(app, "workspace");
    const hinted = await app.waitFor(
      `const rows = [...document.querySelectorAll('.ws-row')];
       const marked = rows.filter((r) => r.querySelector('[data-testid="rejected-elsewhere"]'));
       return marked.length ? marked.map((r) => r.querySelector('.ws-row__name').textContent) : null;`,
    );
    assert.deepEqual(hinted, ["shot_5.NEF"]);
    const marks = await app.driver.executeScript(
      `return [...document.querySelectorAll('.ws-row__mark')].map((e) => e.textContent)`,
    );
    assert.deepEqual(marks, ["", "", "", "", "", "", "", ""], "a hint is never a decision");
  });

  it("turns the setting on in the settings panel", async () => {
    await app.driver.executeScript(`document.querySelector('[aria-label="Settings"]').click()`);
    await shown(app, "settings-panel");
    const body = await app.driver.executeScript(
      `return document.querySelector('[data-testid="settings-panel"]').innerText`,
    );
    for (const line of ["Write XMP sidecars", "Ratings show up in other photo apps"]) {
      assert.ok(body.includes(line), `missing ${line}`);
    }
    await clickAt(app, '[data-testid="sidecar-switch"]');
    await app.waitFor(
      `return ${byTestId("sidecar-switch")}.getAttribute("aria-checked") === "true"`,
    );
    await app.driver.executeScript(`${byTestId("settings-scrim")}.click()`);
  });

  it("writes the decisions made by keys, keeping another tool's edits", async () => {
    const before4 = xmpOf(join(folder, "shot_4.xmp"));
    await pressKey(app, "Up"); // shot_1 keep
    await pressKey(app, "Down"); // shot_2 delete
    await pressKey(app, "f"); // shot_3 favourite
    await pressKey(app, "Down"); // shot_4 delete
    await pressKey(app, "z"); // undone: shot_4 gets its 3 back
    await pressKey(app, "Up"); // shot_4 keep: its 3 stays
    await pressKey(app, "Right"); // past shot_5
    await pressKey(app, "Up"); // shot_6 keep: its sidecar cannot be parsed
    const expected = {
      "shot_1.xmp": 1,
      "shot_2.xmp": -1,
      "shot_3.xmp": 5,
      "shot_4.xmp": 3,
      "shot_5.NEF.xmp": -1,
    };
    const read = () =>
      Object.fromEntries(Object.keys(expected).map((n) => [n, ratingOf(join(folder, n))]));
    const got = await settle(read, (v) => JSON.stringify(v) === JSON.stringify(expected));
    assert.deepEqual(got, expected);
    assert.deepEqual(xmpOf(join(folder, "shot_4.xmp")), before4);
    assert.equal(existsSync(join(folder, "shot_6.dng.xmp")), false);
    assert.equal(existsSync(join(folder, "shot_1.dng.xmp")), false);

    const notices = await app.waitFor(
      `const { notices } = window.__velmoraSidecars();
       return notices.length ? notices : null;`,
      { timeout: 15000 },
    );
    assert.equal(notices.length, 1);
    assert.match(notices[0], /^Could not update shot_6\.xmp: not valid XMP/);
    assert.equal(readFileSync(join(folder, "shot_6.xmp"), "utf8"), corrupt);
    assert.equal(statSync(join(folder, "shot_6.xmp")).mtimeMs, corruptMtime);
  });

  it("reads a CR3's EXIF through the backend; a corrupt CR3 shows No EXIF data", async () => {
    // shot_7.CR3 is current after shot_6.
    const summary = await app.waitFor(
      `const s = document.querySelector('[data-testid="exif-summary"]');
       return s && s.textContent !== "" ? s.textContent : null;`,
      { timeout: 20000 },
    );
    assert.equal(summary, "1/4 f/25.0 @ISO100");
    const rows = await app.driver.executeScript(
      `return [...document.querySelectorAll('.insp-exif-row')].map((r) =>
         r.querySelector('.insp-exif-label').textContent + " " + r.querySelector('.insp-exif-value').textContent)`,
    );
    assert.ok(rows.includes("Camera Canon EOS R6"), rows.join(" | "));
    await pressKey(app, "Right");
    const none = await app.waitFor(
      `const n = document.querySelector('.insp-exif-none');
       return n ? n.textContent : null;`,
      { timeout: 20000 },
    );
    assert.equal(none, "No EXIF data");
  });

  it("shows the rating another tool gave in the inspector's EXIF rows", async () => {
    await clickAt(app, '.ws-row[data-position="4"]'); // shot_5.NEF, rejected elsewhere
    const rating = await app.waitFor(
      `const row = [...document.querySelectorAll('.insp-exif-row')]
         .find((r) => r.querySelector('.insp-exif-label').textContent === "Rating");
       return row ? row.querySelector('.insp-exif-value').textContent : null;`,
      { timeout: 20000 },
    );
    assert.equal(rating, "Rejected");
  });
});
