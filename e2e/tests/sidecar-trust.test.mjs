// Sidecars a photographer can trust, in the real window with real camera files: turning the
// setting on mid-session asks about the decisions made so far, export copies each photo's
// sidecars beside it and the Trash takes them with the photo; Ctrl+Q right after a decision
// leaves the sidecar right, and a sidecar put back behind the saved decisions is brought up to
// date when the folder opens again.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { fixturesMissing, tempFolder } from "../lib/app.mjs";
import {
  byTestId,
  clickAt,
  gone,
  launchAtStart,
  pressKey,
  shown,
  text,
  clickTestId as click,
  clickButton,
} from "../lib/page.mjs";
import { answerFolderDialog, copyShoot, hasExiftool } from "../lib/shoot.mjs";
import { settle, waitUntil } from "../lib/wait.mjs";
import { run, velmoraWindow } from "../lib/x11.mjs";

/** The sidecar's xmp:Rating as exiftool reads it; null without one, "missing" without a file. */
function ratingOf(path) {
  if (!existsSync(path)) return "missing";
  const [tags] = JSON.parse(
    execFileSync("exiftool", ["-json", "-XMP-xmp:Rating", path], { encoding: "utf8" }),
  );
  return tags.Rating ?? null;
}

/** Another tool's sidecar holding `rating` (none: no rating) and a label. */
const otherToolSidecar = (rating) => `<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/"${
    rating === null ? "" : ` xmp:Rating="${rating}"`
  } xmp:Label="Blue"/>
 </rdf:RDF>
</x:xmpmeta>
`;

async function openFolder(app, folder) {
  await answerFolderDialog(app, folder);
  await clickAt(app, ".start__tile--folder");
  await shown(app, "workspace");
}

async function openSettings(app) {
  await app.driver.executeScript(`document.querySelector('[aria-label="Settings"]').click()`);
  await shown(app, "settings-panel");
}

/** Reads `names`' ratings until they are `expected` (or time is up); returns what was read. */
function ratingsSettle(folder, expected) {
  const read = () =>
    Object.fromEntries(Object.keys(expected).map((n) => [n, ratingOf(join(folder, n))]));
  return settle(read, (v) => JSON.stringify(v) === JSON.stringify(expected), {
    timeout: 20000,
    interval: 200,
  });
}

describe("sidecars travel with their photos", { skip: fixturesMissing || !hasExiftool }, () => {
  let app;
  let folder;
  before(async () => {
    folder = join(tempFolder("velmora-trust-"), "Shoot");
    mkdirSync(folder);
    copyShoot(folder); // shot_1.dng, shot_2.ARW, shot_3.dng, shot_4.CR2, shot_5.NEF, shot_6.dng
    // shot_6 has a sidecar of each name style from another tool.
    writeFileSync(join(folder, "shot_6.xmp"), otherToolSidecar(null));
    writeFileSync(join(folder, "shot_6.dng.xmp"), otherToolSidecar(null));
    app = await launchAtStart();
    await openFolder(app, folder);
  });
  after(async () => {
    await app?.close();
  });

  it("asks about the decisions made before the setting was on; Escape writes none", async () => {
    await pressKey(app, "Up"); // shot_1 keep
    await pressKey(app, "Down"); // shot_2 delete
    await openSettings(app);
    await clickAt(app, '[data-testid="sidecar-switch"]');
    await shown(app, "sidecar-prompt");
    assert.equal(
      await text(app, "sidecar-prompt"),
      "Write the 2 decisions made so far to sidecars?WriteOnly new decisions",
    );
    await app.screenshot("sidecar-turn-on-prompt");
    await pressKey(app, "Escape");
    await gone(app, "sidecar-prompt");
    assert.equal(
      await app.driver.executeScript(
        `return ${byTestId("sidecar-switch")}.getAttribute("aria-checked")`,
      ),
      "true",
      "the setting stays on",
    );
    assert.ok(await app.driver.executeScript(`return !!${byTestId("settings-panel")}`));
    // Nothing goes out for the earlier decisions: a probe write of the page's own shows the
    // backend's queue has run past any write the answer could have started.
    await app.invoke("read_xmp_hints", { files: [join(folder, "shot_1.dng")] });
    assert.equal(ratingOf(join(folder, "shot_1.xmp")), "missing");
    assert.equal(ratingOf(join(folder, "shot_2.xmp")), "missing");
  });

  it("writes them when asked to", async () => {
    await clickAt(app, '[data-testid="sidecar-switch"]'); // off
    await clickAt(app, '[data-testid="sidecar-switch"]'); // on again: asked again
    await shown(app, "sidecar-prompt");
    await clickAt(app, '[data-testid="sidecar-prompt-write"]');
    await gone(app, "sidecar-prompt");
    const got = await ratingsSettle(folder, { "shot_1.xmp": 1, "shot_2.xmp": -1 });
    assert.deepEqual(got, { "shot_1.xmp": 1, "shot_2.xmp": -1 });
    await click(app, "settings-scrim");
    await gone(app, "settings-panel");
  });

  it("writes the later decisions as they are made", async () => {
    await pressKey(app, "f"); // shot_3 favourite
    await pressKey(app, "Up"); // shot_4 keep
    await pressKey(app, "Down"); // shot_5 delete
    await pressKey(app, "Up"); // shot_6 keep: both its sidecars
    const expected = {
      "shot_3.xmp": 5,
      "shot_4.xmp": 1,
      "shot_5.xmp": -1,
      "shot_6.xmp": 1,
      "shot_6.dng.xmp": 1,
    };
    assert.deepEqual(await ratingsSettle(folder, expected), expected);
  });

  it("exports each photo with its sidecars beside it", async () => {
    await clickButton(app, "View Results");
    await shown(app, "review-screen");
    await click(app, "export-keeps");
    await shown(app, "export-done-keep", { timeout: 30000 });
    const keeps = join(folder, "Keeps");
    assert.deepEqual(readdirSync(keeps).sort(), [
      "shot_1.dng",
      "shot_1.xmp",
      "shot_4.CR2",
      "shot_4.xmp",
      "shot_6.dng",
      "shot_6.dng.xmp",
      "shot_6.xmp",
    ]);
    assert.equal(ratingOf(join(keeps, "shot_6.dng.xmp")), 1);
    assert.equal(
      readFileSync(join(keeps, "shot_6.xmp"), "utf8"),
      readFileSync(join(folder, "shot_6.xmp"), "utf8"),
    );
    await click(app, "export-favs");
    await shown(app, "export-done-star", { timeout: 30000 });
    assert.deepEqual(readdirSync(join(folder, "Favourites")).sort(), ["shot_3.dng", "shot_3.xmp"]);
    assert.equal(ratingOf(join(folder, "Favourites", "shot_3.xmp")), 5);
    // The originals keep theirs.
    assert.equal(ratingOf(join(folder, "shot_3.xmp")), 5);
  });

  it("moves the rejects' sidecars to the Trash with them, each restorable", async () => {
    await click(app, "delete-start");
    await shown(app, "delete-confirm");
    await click(app, "delete-yes");
    await shown(app, "delete-result", { timeout: 30000 });
    const trash = join(app.home, ".local/share/Trash");
    for (const name of ["shot_2.ARW", "shot_2.xmp", "shot_5.NEF", "shot_5.xmp"]) {
      assert.ok(!existsSync(join(folder, name)), `${name} left the folder`);
      assert.ok(existsSync(join(trash, "files", name)), `${name} is in the Trash`);
      const info = readFileSync(join(trash, "info", `${name}.trashinfo`), "utf8");
      assert.ok(info.includes(`Path=${join(folder, name)}\n`), info);
    }
    assert.equal(ratingOf(join(trash, "files", "shot_5.xmp")), -1);
    assert.ok(existsSync(join(folder, "shot_1.xmp")), "the others stay");
  });
});

describe("sidecars after a quit", { skip: fixturesMissing || !hasExiftool }, () => {
  let folder;
  let home;
  let stateHome;
  before(() => {
    folder = join(tempFolder("velmora-quit-"), "Shoot");
    mkdirSync(folder);
    copyShoot(folder);
    home = tempFolder("velmora-home-");
    stateHome = tempFolder("velmora-state-");
  });

  it("Ctrl+Q right after keep, undo, favourite leaves the favourite in the sidecar", async () => {
    const app = await launchAtStart({ home, stateHome });
    try {
      await app.driver.executeScript(`localStorage.setItem("velmora-xmp-sidecars", "on")`);
      await openFolder(app, folder);
      // Found first, so that the quit follows the last key at once.
      const id = await velmoraWindow();
      await pressKey(app, "Down"); // shot_1 delete, written at once
      await settle(
        () => ratingOf(join(folder, "shot_1.xmp")),
        (r) => r === -1,
      );
      await pressKey(app, "Up"); // shot_2 keep, written at once
      await pressKey(app, "z"); // shot_2 undone: held back for its second
      await pressKey(app, "f"); // shot_2 favourite: held back
      const pid = app.appPid();
      assert.ok(pid, "the app's process");
      run("xdotool", ["windowfocus", "--sync", id]);
      run("xdotool", ["key", "--window", id, "ctrl+q"]);
      await waitUntil(() => !existsSync(`/proc/${pid}`), {
        timeout: 20000,
        what: "the app to quit on Ctrl+Q",
      });
      // Read at once: nothing of the app is left to write it later.
      assert.equal(ratingOf(join(folder, "shot_2.xmp")), 5);
      assert.equal(ratingOf(join(folder, "shot_1.xmp")), -1);
    } finally {
      await app.close();
    }
  });

  it("a sidecar put back behind the saved decisions is brought up to date on opening", async () => {
    // Another tool (or a backup) puts shot_2's sidecar back to the first keep; shot_1's stays.
    writeFileSync(join(folder, "shot_2.xmp"), otherToolSidecar(1));
    const shot1Before = statSync(join(folder, "shot_1.xmp")).mtimeMs;
    const app = await launchAtStart({ home, stateHome });
    try {
      await app.driver.executeScript(`localStorage.setItem("velmora-xmp-sidecars", "on")`);
      await openFolder(app, folder);
      const got = await ratingsSettle(folder, { "shot_2.xmp": 5 });
      assert.deepEqual(got, { "shot_2.xmp": 5 });
      assert.equal(statSync(join(folder, "shot_1.xmp")).mtimeMs, shot1Before, "written once only");
      // The label another tool set stays.
      const [tags] = JSON.parse(
        execFileSync("exiftool", ["-json", "-XMP-xmp:Label", join(folder, "shot_2.xmp")], {
          encoding: "utf8",
        }),
      );
      assert.equal(tags.Label, "Blue");
    } finally {
      await app.close();
    }
  });

  it("closing the window (Ctrl+W) right after a change writes it first too", async () => {
    const app = await launchAtStart({ home, stateHome });
    try {
      await app.driver.executeScript(`localStorage.setItem("velmora-xmp-sidecars", "on")`);
      await openFolder(app, folder);
      const id = await velmoraWindow();
      await clickAt(app, '.ws-row[data-position="2"]'); // shot_3
      await pressKey(app, "Up"); // keep, written at once
      await clickAt(app, '.ws-row[data-position="2"]');
      await pressKey(app, "Down"); // delete: held back for its second
      const pid = app.appPid();
      run("xdotool", ["windowfocus", "--sync", id]);
      run("xdotool", ["key", "--window", id, "ctrl+w"]);
      await waitUntil(() => !existsSync(`/proc/${pid}`), {
        timeout: 20000,
        what: "the app to close on Ctrl+W",
      });
      assert.equal(ratingOf(join(folder, "shot_3.xmp")), -1);
    } finally {
      await app.close();
    }
  });
});
