// Review and apply in the real window: a folder of real RAW files culled, the favourites
// and keeps exported into real sub-folders, the rejects moved to a private Trash, failures
// shown where they happen, the inspector's timing, and the theme surviving a restart.
import assert from "node:assert/strict";
import {
  chmodSync,
  existsSync,
  mkdirSync,
  readFileSync,
  readdirSync,
  renameSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { fixturesDir, fixturesMissing, tempFolder, withApp } from "../lib/app.mjs";
import {
  byTestId,
  gone,
  launchAtStart,
  screenshotBothThemes,
  shown,
  text,
  transitionsDone,
  clickTestId as click,
  clickButton,
} from "../lib/page.mjs";
import { answerFolderDialog, copyShoot, shootSources } from "../lib/shoot.mjs";

// shot_1 … shot_6 get these decisions, in order.
const decisions = ["star", "keep", "delete", "star", "delete", "keep"];

function makeShootFolder() {
  const folder = join(tempFolder("velmora-review-"), "Shoot2024");
  mkdirSync(folder);
  const names = copyShoot(folder);
  return { folder, names, source: (i) => join(fixturesDir, shootSources[i]) };
}

describe("review and apply", { skip: fixturesMissing }, () => {
  let app;
  let shoot;
  const timings = [];

  before(async () => {
    shoot = makeShootFolder();
    app = await launchAtStart();
    await answerFolderDialog(app, shoot.folder);
    await app.driver.executeScript(`document.querySelector(".start__tile--folder").click()`);
    await shown(app, "workspace");
  });
  after(async () => {
    await app?.close();
  });

  it("culls the folder; the inspector fills in after the card for every photo", async () => {
    for (let i = 0; i < decisions.length; i += 1) {
      const name = shoot.names[i];
      const timing = await app.waitFor(
        `const t = window.__velmoraInspectorTiming;
         return t && t.photo.endsWith(arguments[0]) && t.histogramAt !== null && t.exifAt !== null
           ? t : null;`,
        { timeout: 20000 },
        `/${name}\u0000${name}`,
      );
      // The card's picture is complete before the histogram was drawn from it.
      const card = await app.driver.executeScript(
        `const img = document.querySelector('[data-testid="front-card"] img');
         return img ? { alt: img.alt, complete: img.complete && img.naturalWidth > 0 } : null;`,
      );
      assert.equal(card?.alt, name);
      assert.equal(card?.complete, true);
      timings.push({
        name,
        previewMs: Math.round(timing.urlAt - timing.currentAt),
        histogramMs: Math.round(timing.histogramAt - timing.currentAt),
        exifMs: Math.round(timing.exifAt - timing.currentAt),
      });
      if (i === 0) {
        const exif = await text(app, "exif-summary");
        assert.equal(exif, "1/1600 f/2.8 +2/3 EV @ISO400");
        const clip = await text(app, "clip-table");
        assert.match(clip, /UnExpOvExpOE\+CorrR/);
        await screenshotBothThemes(app, "review-inspector");
      }
      await click(app, `button-${decisions[i]}`);
      await app.waitFor(
        `const c = ${byTestId("progress-counter")}; const e = ${byTestId("end-panel")};
         return e || (c && c.textContent.includes(arguments[0] + " /"));`,
        {},
        String(i + 2),
      );
    }
    console.log("inspector timings (ms from photo current):", JSON.stringify(timings));
    await shown(app, "end-panel");
  });

  it("shows the counts, lists and the confirmed folder", async () => {
    await clickButton(app, "View Results");
    await shown(app, "review-screen");
    const body = await text(app, "review-screen");
    assert.ok(body.includes("6 photos · all reviewed"));
    assert.deepEqual(
      [await text(app, "tile-star"), await text(app, "tile-keep"), await text(app, "tile-del")],
      ["2", "2", "2"],
    );
    assert.match(await text(app, "review-list-star"), /shot_1\.dng.*shot_4\.CR2/);
    assert.equal(await text(app, "confirmed-folder"), `${shoot.folder}change`);
    assert.equal(await text(app, "delete-start"), "🗑️ Move 2 files to Trash");
    await screenshotBothThemes(app, "review-idle");
  });

  it("exports the favourites into a real Favourites folder", async () => {
    await click(app, "export-favs");
    await shown(app, "export-done-star");
    const done = await text(app, "export-done-star");
    assert.ok(done.startsWith("✓ 2 favourites copied to /Favourites"), done);
    assert.ok(done.includes(join(shoot.folder, "Favourites")));
    const dest = join(shoot.folder, "Favourites");
    assert.deepEqual(readdirSync(dest).sort(), ["shot_1.dng", "shot_4.CR2"]);
    assert.deepEqual(readFileSync(join(dest, "shot_4.CR2")), readFileSync(shoot.source(3)));
    // The originals stay where they were.
    assert.ok(existsSync(join(shoot.folder, "shot_1.dng")));
  });

  it("shows a failing keeps export, then succeeds on retry", async () => {
    // A file where the folder should go: the destination cannot be created.
    writeFileSync(join(shoot.folder, "Keeps"), "in the way");
    await click(app, "export-keeps");
    await shown(app, "export-error-keep");
    assert.match(await text(app, "export-error-keep"), /^❌ Keeps: .+\(os error \d+\)$/);
    assert.equal(await text(app, "export-done-keep"), null);
    await screenshotBothThemes(app, "review-export-error", "export-error-keep");
    rmSync(join(shoot.folder, "Keeps"));
    await click(app, "export-keeps");
    await shown(app, "export-done-keep");
    assert.ok((await text(app, "export-done-keep")).startsWith("✓ 2 keeps copied to /Keeps"));
    const dest = join(shoot.folder, "Keeps");
    assert.deepEqual(readdirSync(dest).sort(), ["shot_2.ARW", "shot_6.dng"]);
    assert.deepEqual(readFileSync(join(dest, "shot_2.ARW")), readFileSync(shoot.source(1)));
  });

  it("moves the rejects to the Trash after confirming, reporting the one that failed", async () => {
    // shot_5 has gone missing behind the app's back: its move must fail, shot_3's succeed.
    const aside = tempFolder("velmora-aside-");
    renameSync(join(shoot.folder, "shot_5.NEF"), join(aside, "shot_5.NEF"));
    await click(app, "delete-start");
    await shown(app, "delete-confirm");
    assert.ok(existsSync(join(shoot.folder, "shot_3.dng")), "nothing moved before confirming");
    assert.match(await text(app, "delete-confirm"), /^Move 2 files to Trash\?From: /);
    await screenshotBothThemes(app, "review-confirming", "delete-confirm");
    await app.driver.executeScript(
      `window.__velmoraHold = { trash_files: new Promise((r) => { window.__velmoraRelease = r; }) }`,
    );
    await click(app, "delete-yes");
    await shown(app, "delete-running").catch(async (error) => {
      console.log("delete section:", await text(app, "delete-section"));
      console.log("seen:", await app.driver.executeScript("return window.__velmoraSeen"));
      throw error;
    });
    assert.equal(await text(app, "delete-running"), "Moving to Trash…");
    await screenshotBothThemes(app, "review-running", "delete-running");
    await app.driver.executeScript("window.__velmoraRelease()");
    await shown(app, "delete-result", { timeout: 20000 });
    const result = await text(app, "delete-result");
    assert.ok(result.startsWith("⚠️ 1 succeeded · 1 failed"), result);
    assert.ok(result.includes("shot_5.NEF: "), result);
    await screenshotBothThemes(app, "review-done", "delete-result");

    const trash = join(app.home, ".local/share/Trash");
    assert.ok(!existsSync(join(shoot.folder, "shot_3.dng")));
    assert.deepEqual(
      readFileSync(join(trash, "files", "shot_3.dng")),
      readFileSync(shoot.source(2)),
    );
    const info = readFileSync(join(trash, "info", "shot_3.dng.trashinfo"), "utf8");
    assert.match(info, /Path=.*shot_3\.dng/);
    // Nothing else was touched.
    assert.deepEqual(readdirSync(shoot.folder).sort(), [
      "Favourites",
      "Keeps",
      "shot_1.dng",
      "shot_2.ARW",
      "shot_4.CR2",
      "shot_6.dng",
    ]);
  });

  it("closing keeps the session; reopening offers the delete step again", async () => {
    await click(app, "review-close");
    await gone(app, "review-screen");
    await clickButton(app, "View Results");
    await shown(app, "delete-start");
    assert.equal(await text(app, "delete-result"), null);
  });
});

describe("settings and theme", () => {
  it("switches to light at once, stores it, and the page starts light when loaded again", async () => {
    await withApp(async (app) => {
      await shown(app, "start-screen");
      await app.driver.executeScript(`document.querySelector('[aria-label="Settings"]').click()`);
      await shown(app, "settings-panel");
      assert.equal(await text(app, "theme-label"), "Dark mode");
      await app.waitFor(`return ${byTestId("app-version")}.textContent !== "v—"`);
      assert.match(await text(app, "app-version"), /^v\d+\.\d+\.\d+/);
      await app.screenshot("settings-dark");
      await click(app, "theme-switch");
      assert.equal(await text(app, "theme-label"), "Light mode");
      const state = await app.driver.executeScript(
        `return [document.documentElement.getAttribute("data-theme"), localStorage.getItem("velmora-theme"),
                 getComputedStyle(document.querySelector(".settings-panel")).backgroundColor]`,
      );
      assert.deepEqual(state, ["light", "light", "rgb(228, 228, 238)"]);
      await transitionsDone(app);
      await app.screenshot("settings-light");

      // A fresh page reads the stored theme before its first paint.
      await app.driver.executeScript("window.__oldPage = true; location.reload()");
      await app.waitFor(`return !window.__oldPage && !!${byTestId("start-screen")}`);
      assert.equal(
        await app.driver.executeScript(
          `return document.documentElement.getAttribute("data-theme")`,
        ),
        "light",
      );
      await app.driver.executeScript(`document.querySelector('[aria-label="Settings"]').click()`);
      await shown(app, "settings-panel");
      assert.equal(await text(app, "theme-label"), "Light mode");
      await click(app, "theme-switch");
      assert.equal(
        await app.driver.executeScript(
          `return [document.documentElement.hasAttribute("data-theme"), localStorage.getItem("velmora-theme")].join()`,
        ),
        "false,dark",
      );
      // A click on the dimmed area closes the panel.
      await click(app, "settings-scrim");
      await gone(app, "settings-panel");
    });
  });
});
