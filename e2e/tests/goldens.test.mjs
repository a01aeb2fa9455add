// The main screens in the real window, both themes, compared with the golden screenshots in
// e2e/goldens/: start, the workspace with a RAW photo, zoom, the inspector, review and
// settings. Everything in view is fixed: the same shoot under the same folder name, decided
// the same way, every picture drawn, no spinner, no caret. After an intended change to how a
// screen looks: VELMORA_ACCEPT_GOLDENS=1 node e2e/run.mjs goldens
import assert from "node:assert/strict";
import { mkdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import {
  acceptingGoldens,
  boxOf,
  capture,
  comparePictures,
  matchGolden,
  readGolden,
  screenAtRest,
  tooDifferent,
} from "../lib/goldens.mjs";
import {
  byTestId,
  centreOf,
  clickAt,
  launchAtStart,
  pressKey,
  sendInput,
  setTheme,
  shown,
  text,
  transitionsDone,
} from "../lib/page.mjs";
import { answerFolderDialog, copyShoot } from "../lib/shoot.mjs";

// A folder whose path is the same on every run and machine, since the review screen shows it.
const shootParent = "/tmp/velmora-goldens";
const shootFolder = join(shootParent, "Shoot2024");

function makeShootFolder() {
  rmSync(shootParent, { recursive: true, force: true });
  mkdirSync(shootFolder, { recursive: true });
  return copyShoot(shootFolder);
}

// A list row's small picture is made from whichever copy of the photo's preview the backend
// holds when the row asks (the camera's own small thumbnail, or the card's copy), and that
// varies from run to run: the squares are left out of the comparison.
const rowPictures = { ignore: ".ws-row__thumb" };

// The rule that once drew every name in the photo list so, when it was meant for the row of a
// removed photo only: the comparison must catch it.
const struckNames = ".ws-row__name { color: rgb(var(--faint)); text-decoration: line-through; }";
const skipWhenAccepting = { skip: acceptingGoldens && "the goldens are being written" };

/**
 * Compares the screen with the goldens `name`-dark and `name`-light, switching the theme with
 * `switchTo(app, theme)`; leaves the page dark, then throws what differed in either theme.
 */
async function matchBothThemes(app, name, { switchTo = setTheme, ...options } = {}) {
  const failures = [];
  const match = (golden) =>
    matchGolden(app, golden, options).catch((error) => failures.push(error.message));
  await match(`${name}-dark`);
  await switchTo(app, "light");
  await match(`${name}-light`);
  await switchTo(app, "dark");
  if (failures.length > 0) throw new Error(failures.join("\n"));
}

/** Switches the theme with the settings panel's own switch, so that its label follows. */
async function flipThemeSwitch(app, theme) {
  await clickAt(app, '[data-testid="theme-switch"]');
  await app.waitFor(
    `return document.documentElement.getAttribute("data-theme") === (arguments[0] === "light" ? "light" : null)`,
    {},
    theme,
  );
  await transitionsDone(app);
}

// The workspace is at rest once the front card shows its last picture (the copy of `kind`),
// the inspector has measured that picture and shows its camera settings, the list's small
// pictures are drawn, and the session is saved.
const workspaceReady = (name, kind) => `
  const card = document.querySelector('[data-testid="front-card"] img');
  const shown = card?.getAttribute("src") ?? "";
  if (!shown.includes("kind=${kind}")) return false;
  const measured = document.querySelector(".insp-hist-body")?.dataset.measured;
  const rows = document.querySelectorAll(".ws-row");
  const thumbs = document.querySelectorAll(".ws-row__thumb img");
  const saving = document.querySelector('[data-testid="save-indicator"]')?.dataset.state === "saving";
  return card?.alt === ${JSON.stringify(name)} && rows.length > 0 && thumbs.length === rows.length
    && measured === shown && !!document.querySelector('[data-testid="histogram"] path')
    && !!document.querySelector(".insp-exif-list, .insp-exif-none") && !saving;`;

describe("golden screenshots", () => {
  let app;
  before(async () => {
    makeShootFolder();
    app = await launchAtStart();
  });
  after(async () => {
    await app?.close();
    rmSync(shootParent, { recursive: true, force: true });
  });

  it("start screen", async () => {
    await screenAtRest(app);
    await matchBothThemes(app, "start");
  });

  it("settings", async () => {
    await clickAt(app, '[aria-label="Settings"]');
    await shown(app, "settings-panel");
    await app.waitFor(`return ${byTestId("app-version")}.textContent !== "v—"`);
    // The version changes with every release; the panel's look does not.
    await app.driver.executeScript(`${byTestId("app-version")}.textContent = "v1.0.0"`);
    await screenAtRest(app);
    try {
      await matchBothThemes(app, "settings", { switchTo: flipThemeSwitch });
    } finally {
      await pressKey(app, "Escape");
      await app.waitFor(`return !${byTestId("settings-panel")}`);
    }
  });

  it("workspace with a RAW photo", async () => {
    await answerFolderDialog(app, shootFolder);
    await clickAt(app, ".start__tile--folder");
    await shown(app, "workspace");
    // The first photo is a dark night sky: the golden shows a daylight one, whose small
    // embedded preview is replaced by the picture developed from its RAW data.
    await clickAt(app, '.ws-row[data-position="2"]');
    await screenAtRest(app, workspaceReady("shot_3.dng", "developed"));
    await matchBothThemes(app, "workspace", rowPictures);
  });

  it("catches the list's names drawn struck through", skipWhenAccepting, async () => {
    await app.driver.executeScript(
      `const style = document.createElement("style");
       style.id = "struck-names";
       style.textContent = arguments[0];
       document.head.appendChild(style);`,
      struckNames,
    );
    try {
      const { actual, ignored } = await capture(app, rowPictures);
      const result = comparePictures(readGolden("workspace-dark"), actual, ignored);
      console.log(`struck-through names: ${result.differing} of ${result.total} pixels differ`);
      assert.ok(tooDifferent(result), `only ${result.differing} pixels differ`);
    } finally {
      await app.driver.executeScript(`document.getElementById("struck-names").remove()`);
    }
    await matchGolden(app, "workspace-dark", rowPictures);
  });

  it("zoom", async () => {
    // One wheel step up at the stage's centre.
    const [x, y] = await centreOf(app, '[data-testid="stage"]');
    await sendInput(app, "wheel", "mousemove", x, y, "click", 4);
    await screenAtRest(
      app,
      `return document.querySelector('[data-testid="zoom-figure"]')?.textContent === "118%"
         && !!document.querySelector(".ws-zoom__picture")?.src.includes("kind=developed")`,
    );
    try {
      await matchBothThemes(app, "zoom", rowPictures);
    } finally {
      await pressKey(app, "Escape");
      await app.waitFor(`return !${byTestId("zoom-view")}`);
    }
  });

  it("inspector of a RAW photo from its embedded preview", async () => {
    await clickAt(app, '.ws-row[data-position="4"]');
    await screenAtRest(app, workspaceReady("shot_5.NEF", "card"));
    await matchBothThemes(app, "inspector", {
      clip: await boxOf(app, '[data-testid="inspector"]'),
    });
  });

  it("review", async () => {
    await clickAt(app, '.ws-row[data-position="0"]');
    for (const key of ["f", "Up", "Down", "f", "Down", "Up"]) await pressKey(app, key);
    await shown(app, "end-panel");
    await clickAt(app, ".ws-header__results");
    await shown(app, "review-screen");
    assert.ok((await text(app, "review-screen")).includes("6 photos · all reviewed"));
    await screenAtRest(app, `return !!document.querySelector('[data-testid="delete-start"]')`);
    await matchBothThemes(app, "review", rowPictures);
  });
});
