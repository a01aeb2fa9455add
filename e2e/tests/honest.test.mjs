// Photos moved away and an honest end, in the real window on a real shoot: the rejects moved to
// the Trash through Results stay on screen but take no decision, write no sidecar and count
// nowhere (the header, "N left", Results, Recent, the reopened session); the end says how many
// photos are still undecided and goes to the first of them.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { fixturesMissing, tempFolder } from "../lib/app.mjs";
import {
  byTestId,
  clickAt,
  launchAtStart,
  pressKey,
  screenshotBothThemes,
  shown,
  text,
  clickTestId as click,
} from "../lib/page.mjs";
import { answerFolderDialog, copyShoot } from "../lib/shoot.mjs";
import { waitUntil } from "../lib/wait.mjs";

// X key names, as xdotool sends them.
const Key = { ARROW_UP: "Up", ARROW_DOWN: "Down", ARROW_RIGHT: "Right", ESCAPE: "Escape" };

/** The header's favourite, keep and delete counts. */
const headerCounts = (app) =>
  app.driver.executeScript(
    `return [...${byTestId("header-counts")}.querySelectorAll(".ws-count")].map((e) => e.textContent)`,
  );

const tally = (app) =>
  app.driver.executeScript(`return document.querySelector(".ws-list__tally").textContent`);

const counter = (app) => text(app, "progress-counter");

/** Waits until the header's position reads `position` (from 1). */
const at = (app, position) =>
  app.waitFor(
    `return ${byTestId("progress-counter")}?.textContent.startsWith(arguments[0] + " /")`,
    {},
    String(position),
  );

describe("photos moved away and an honest end", { skip: fixturesMissing }, () => {
  let app;
  let folder;
  let names;
  let stateHome;

  before(async () => {
    folder = join(tempFolder("velmora-honest-"), "Shoot");
    mkdirSync(folder);
    names = copyShoot(folder); // shot_1.dng, shot_2.ARW, shot_3.dng, shot_4.CR2, shot_5.NEF, shot_6.dng
    stateHome = tempFolder("velmora-honest-state-");
    app = await launchAtStart({ stateHome });
    // Sidecars on, so that a decision taken on a file that is gone would show as a write.
    await app.driver.executeScript(`localStorage.setItem("velmora-xmp-sidecars", "on")`);
    await answerFolderDialog(app, folder);
    await clickAt(app, ".start__tile--folder");
    await shown(app, "workspace");
  });
  after(async () => {
    await app?.close();
  });

  it("ends with the photos left undecided named, and goes to the first of them", async () => {
    // keep, delete, delete, skip, keep, favourite
    const keys = [Key.ARROW_UP, Key.ARROW_DOWN, Key.ARROW_DOWN, Key.ARROW_RIGHT, Key.ARROW_UP, "f"];
    for (const [i, key] of keys.entries()) {
      await at(app, i + 1);
      await app.waitFor(`return document.querySelector('[data-testid="front-card"] img')`);
      await pressKey(app, key);
    }
    await shown(app, "end-panel");
    assert.equal(await text(app, "end-title"), "1 photo undecided");
    assert.equal(await text(app, "go-to-undecided"), "Go to the first undecided");
    await app.screenshot("honest-end");
    // Names and figures are drawn in faces whose zero is no "o": the mono face for the names,
    // its figures inside the text face.
    const faces = await app.driver.executeScript(
      `return document.fonts.ready.then(() => ({
         name: getComputedStyle(document.querySelector(".ws-row__name")).fontFamily,
         text: getComputedStyle(${byTestId("end-title")}).fontFamily,
         figures: [...document.fonts].some(
           (f) => f.family.replace(/"/g, "") === "Velmora Figures" && f.status === "loaded"),
       }))`,
    );
    assert.match(faces.name, /^"?JetBrains Mono/);
    assert.match(faces.text, /^"?Velmora Figures"?, "?Syne/);
    assert.equal(faces.figures, true, "the figures face is loaded and used");

    await app.driver.executeScript(
      `[...document.querySelectorAll("button")].find((b) => b.textContent === "Results").click()`,
    );
    await shown(app, "review-screen");
    assert.equal(await text(app, "review-title"), "1 photo still undecided");
    // Escape closes Results as its Cancel would.
    await pressKey(app, Key.ESCAPE);
    await app.waitFor(`return !${byTestId("review-screen")}`);

    await click(app, "go-to-undecided");
    await at(app, 4);
    assert.equal(await counter(app), "4 / 6");
  });

  it("moves the rejects to the Trash; they take no decision and count nowhere", async () => {
    await app.driver.executeScript(
      `[...document.querySelectorAll("button")].find((b) => b.textContent === "Results").click()`,
    );
    await shown(app, "review-screen");
    assert.equal(await text(app, "delete-start"), "🗑️ Move 2 files to Trash");
    await click(app, "delete-start");
    await shown(app, "delete-confirm");
    // Escape is the confirmation's Cancel, and leaves Results open.
    await pressKey(app, Key.ESCAPE);
    await app.waitFor(`return !${byTestId("delete-confirm")} && ${byTestId("review-screen")}`);
    await click(app, "delete-start");
    await shown(app, "delete-confirm");
    await click(app, "delete-yes");
    await shown(app, "delete-result", { timeout: 20000 });
    assert.equal(await text(app, "delete-result"), "✅ 2 files moved to Trash");
    assert.ok(!existsSync(join(folder, names[1])) && !existsSync(join(folder, names[2])));
    await click(app, "review-close");
    await app.waitFor(`return !${byTestId("review-screen")}`);

    assert.deepEqual(await headerCounts(app), ["1", "2", "0"]);
    assert.equal(await tally(app), "1 left3 done");
    // Only the names of the rows moved away are struck through.
    const struck = await app.driver.executeScript(
      `return [...document.querySelectorAll(".ws-row")]
         .filter((row) => getComputedStyle(row.querySelector(".ws-row__name"))
           .textDecorationLine.includes("line-through"))
         .map((row) => row.dataset.position);`,
    );
    assert.deepEqual(struck, ["1", "2"]);

    // The trashed shot_2: its calm face; ↑, ↓, F and a turn change nothing.
    const sidecarsOfTrashed = () =>
      Object.fromEntries(
        readdirSync(folder)
          .filter((name) => /^shot_[23]\b.*\.xmp$/.test(name))
          .map((name) => [name, readFileSync(join(folder, name), "utf8")]),
      );
    const before = sidecarsOfTrashed();
    await clickAt(app, '.ws-row[data-position="1"]');
    await at(app, 2);
    await shown(app, "card-removed");
    for (const key of [Key.ARROW_UP, Key.ARROW_DOWN, "f", "bracketright"]) await pressKey(app, key);
    await click(app, "button-keep");
    // Sidecars are read and written on one thread in turn: once this read answers, a write
    // asked for by the keys above would have been made.
    await app.invoke("read_xmp_hints", { files: [join(folder, names[0])] });
    assert.deepEqual(sidecarsOfTrashed(), before, "no sidecar written for a trashed photo");
    assert.equal(await counter(app), "2 / 6", "the position stays on the trashed photo");
    assert.equal(
      await app.driver.executeScript(
        `return document.querySelector('.ws-row[data-position="1"] .ws-row__mark').textContent`,
      ),
      "✕",
    );
    assert.equal(
      await app.driver.executeScript(`return ${byTestId("button-keep")}.disabled`),
      true,
    );
    assert.deepEqual(await headerCounts(app), ["1", "2", "0"]);
    assert.equal(await tally(app), "1 left3 done");
    await app.screenshot("honest-trashed-photo");

    // The sidecars are written at all: the keep of shot_1 has its own.
    await waitUntil(() => readdirSync(folder).some((name) => /^shot_1\b.*\.xmp$/.test(name)));

    // Results offers nothing of them again: no delete step, no delete tile.
    await app.driver.executeScript(
      `[...document.querySelectorAll("button")].find((b) => b.textContent === "Results").click()`,
    );
    await shown(app, "review-screen");
    assert.equal(await text(app, "delete-section"), null);
    assert.equal(await text(app, "tile-del"), "0");
    assert.equal(await text(app, "review-title"), "1 photo still undecided");
    assert.match(await text(app, "review-screen"), /4 photos · 1 unreviewed/);
    await pressKey(app, Key.ESCAPE);
    await app.waitFor(`return !${byTestId("review-screen")}`);
  });

  it("counts the same in Recent and in the reopened session, whose bar leaves once all is decided", async () => {
    await app.driver.executeScript(`document.querySelector(".ws-header__new").click()`);
    await shown(app, "start-screen");
    const count = await app.waitFor(
      `const c = ${byTestId("recent-count")}; return c ? c.textContent : null`,
    );
    assert.equal(count, "3 / 4 decided");

    await clickAt(app, ".start__recent-open");
    await shown(app, "workspace");
    assert.equal(await text(app, "resume-text"), "Resumed · 3 of 4 decided");
    assert.equal(await counter(app), "2 / 4", "resumed at shot_4, the one undecided");
    assert.deepEqual(await headerCounts(app), ["1", "2", "0"]);
    await app.waitFor(`return document.querySelector('[data-testid="front-card"] img')`);
    await pressKey(app, Key.ARROW_UP);
    await app.waitFor(`return !${byTestId("resume-bar")}`);
    assert.equal(await tally(app), "0 left4 done");

    // Every row in view has its small picture, not only the ones near the current photo, and
    // a row's picture turns with its photo.
    await app.waitFor(
      `const imgs = [...document.querySelectorAll(".ws-row__thumb img")];
       return imgs.length === 4 && imgs.every((img) => img.complete && img.naturalWidth > 0);`,
      { timeout: 30000 },
    );
    await pressKey(app, "bracketright");
    const turned = await app.waitFor(
      `const img = document.querySelector('.ws-row[data-position="2"] .ws-row__thumb img');
       return img && img.style.transform;`,
    );
    assert.equal(turned, "rotate(90deg)");
    // The rotate buttons and the histogram's labels, in both themes, for a person to look at.
    await app.waitFor(`return ${byTestId("histogram")}`, { timeout: 20000 });
    await screenshotBothThemes(app, "honest-controls");
    // On to shot_6, decided already: deciding it again reaches the end.
    await pressKey(app, Key.ARROW_RIGHT);
    await at(app, 4);
    await pressKey(app, "f");
    await shown(app, "end-panel");
    assert.equal(await text(app, "end-title"), "All photos reviewed!");
    assert.equal(await text(app, "go-to-undecided"), null);
  });
});
