// The culling workspace in the real window: a folder of real RAW files decided by keys,
// buttons and a drag, undo, browsing, zoom and pan, the end panel, and a drop of files.
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { fixturesMissing, tempFolder } from "../lib/app.mjs";
import {
  byTestId,
  centreOf,
  clickAt,
  gone,
  launchAtStart,
  paintedPixels,
  pressKey,
  screenshotBothThemes,
  sendInput,
  setTheme,
  shown,
  text,
} from "../lib/page.mjs";
import { answerFolderDialog, copyShoot } from "../lib/shoot.mjs";
import { sleep } from "../lib/wait.mjs";
import { pixelOf, xdotool } from "../lib/x11.mjs";

// Real RAW files under new names, so the session order is known: shot_1 … shot_6.

function makeShootFolder() {
  const folder = tempFolder("velmora-shoot-");
  const names = copyShoot(folder);
  writeFileSync(join(folder, "notes.txt"), "not a photo");
  return { folder, names };
}

/** Waits until the front card shows its picture, complete and decoded. */
const frontPictureReady = (app, name = null) =>
  app.waitFor(
    `const img = document.querySelector('[data-testid="front-card"] img');
     const ready = img && img.complete && img.naturalWidth > 0 && (!arguments[0] || img.alt === arguments[0]);
     return ready ? img.alt : null;`,
    {},
    name,
  );

/**
 * The largest difference of one colour channel between two dumps, over the band where the
 * cards' shadows fall: around the front card `box` and in its rounded corners.
 */
function shadowBandDifference(a, b, box) {
  const channels = (dump, x, y) => {
    const value = parseInt(pixelOf(dump, x, y).slice(1), 16);
    return [value >> 16, (value >> 8) & 0xff, value & 0xff];
  };
  const [left, top, right, bottom] = box;
  let largest = 0;
  for (let y = top - 40; y < bottom + 80; y++) {
    for (let x = left - 60; x < right + 60; x++) {
      const inside = x >= left + 16 && x < right - 16 && y >= top + 16 && y < bottom - 16;
      if (inside || x < 0 || y < 0) continue;
      const p = channels(a, x, y);
      const q = channels(b, x, y);
      for (let c = 0; c < 3; c++) largest = Math.max(largest, Math.abs(p[c] - q[c]));
    }
  }
  return largest;
}

/** Waits until the header's counter shows photo `n` as the current one. */
const positionIs = (app, n) =>
  app.waitFor(
    `return ${byTestId("progress-counter")}.textContent.includes(arguments[0] + " /")`,
    {},
    String(n),
  );

/** Waits until the header's counter reads `expected`; it may follow the card by a frame. */
const counterReads = (app, expected) =>
  app.waitFor(
    `const counter = document.querySelector('[data-testid="progress-counter"]');
     return counter?.textContent.replace(/\\s+/g, " ") === arguments[0];`,
    {},
    expected,
  );

async function counter(app) {
  return (await text(app, "progress-counter"))?.replace(/\s+/g, " ");
}

const Key = {
  ARROW_UP: "Up",
  ARROW_DOWN: "Down",
  ARROW_LEFT: "Left",
  ARROW_RIGHT: "Right",
  ESCAPE: "Escape",
};

describe("culling workspace", { skip: fixturesMissing }, () => {
  let app;
  let shoot;
  before(async () => {
    shoot = makeShootFolder();
    app = await launchAtStart();
  });
  after(async () => {
    await app?.close();
  });

  it("shows the start screen in both themes", async () => {
    const body = await app.driver.executeScript("return document.body.innerText");
    for (const line of [
      "Fast photo culling for photographers",
      "Open Folder",
      "Full path detected automatically ✓",
      "Select Files",
      "Pick individual photos",
      "or drag & drop photos here",
      "ARW ✓",
      "🔒 All processing happens locally — your photos never leave your computer",
    ]) {
      assert.ok(body.toUpperCase().includes(line.toUpperCase()), `missing ${line}`);
    }
    await screenshotBothThemes(app, "culling-start");
  });

  it("opens a folder of RAW files sorted by name, at the first photo", async () => {
    await answerFolderDialog(app, shoot.folder);
    await clickAt(app, ".start__tile--folder");
    await shown(app, "workspace");
    assert.equal(await counter(app), "1 / 6");
    assert.equal(await frontPictureReady(app), "shot_1.dng");
    const rows = await app.driver.executeScript(
      `return [...document.querySelectorAll('.ws-row__name')].map((e) => e.textContent)`,
    );
    assert.deepEqual(rows, shoot.names);
    assert.match(await text(app, "caption-line"), /^(\d+\.\d MB|\d+ KB) · DNG · 1 of 6$/);
    // The note that is not a photo is named; dismissed, it leaves the stage its whole height.
    assert.equal(
      await text(app, "open-note"),
      "1 file not shown: .txt (not a photo type Velmora reads)",
    );
    await clickAt(app, '[data-testid="open-notices"] .open-notices__dismiss');
    await gone(app, "open-notices");
  });

  it("decides by key and by button, each moving on", async () => {
    await pressKey(app, Key.ARROW_UP);
    await positionIs(app, 2);
    await frontPictureReady(app);
    await clickAt(app, '[data-testid="button-delete"]');
    await positionIs(app, 3);
    const marks = await app.driver.executeScript(
      `return [...document.querySelectorAll('.ws-row__mark')].slice(0, 3).map((e) => e.textContent)`,
    );
    assert.deepEqual(marks, ["✓", "✕", ""]);
    assert.match(await text(app, "header-counts"), /^0\s*1\s*1$/);
  });

  it("keeps a photo dragged up, with stamp and glow while dragging", async () => {
    assert.equal(await frontPictureReady(app), "shot_3.dng");
    const [x, y] = await centreOf(app, '[data-testid="front-card"]');
    xdotool("mousemove", x, y, "mousedown", 1);
    // The drag is paced as a hand moves (the time between moves is part of the input).
    for (let dy = 20; dy <= 140; dy += 20) {
      xdotool("mousemove", x + 10, y - dy);
      await sleep(20);
    }
    // Pointer moves render on React's next pass; wait for the card to follow.
    const midDrag = await app.waitFor(`
      const card = document.querySelector('[data-testid="front-card"]');
      const stamp = card.querySelector('.card__stamp--keep');
      const state = { opacity: Number(stamp.style.opacity), shadow: card.style.boxShadow, transform: card.style.transform };
      return state.opacity > 0 ? state : null;`);
    assert.ok(midDrag.opacity > 0.3, `stamp opacity ${midDrag.opacity}`);
    assert.match(midDrag.shadow, /rgba\(34, 197, 94/);
    await screenshotBothThemes(app, "culling-drag");
    xdotool("mouseup", 1);
    // The decision lands 340 ms after the release.
    await positionIs(app, 4);
    const mark = await app.driver.executeScript(
      `return document.querySelectorAll('.ws-row__mark')[2].textContent`,
    );
    assert.equal(mark, "✓");
  });

  it("undoes the last decision and browses with keys and the photo list", async () => {
    await pressKey(app, "z");
    await positionIs(app, 3);
    assert.equal(
      await app.driver.executeScript(
        `return document.querySelectorAll('.ws-row__mark')[2].textContent`,
      ),
      "",
    );
    await pressKey(app, Key.ARROW_LEFT);
    await positionIs(app, 2);
    await pressKey(app, Key.ARROW_RIGHT);
    await positionIs(app, 3);
    await clickAt(app, '.ws-row[data-position="4"]');
    await frontPictureReady(app, "shot_5.NEF");
    await positionIs(app, 5);
    assert.equal(await frontPictureReady(app), "shot_5.NEF");
    await clickAt(app, '.ws-row[data-position="2"]');
    assert.equal(await frontPictureReady(app, "shot_3.dng"), "shot_3.dng");
    await counterReads(app, "3 / 6");
  });

  it("draws a 24-megapixel preview through its reduced copy, zoomed at full size", async () => {
    await clickAt(app, '.ws-row[data-position="4"]');
    assert.equal(await frontPictureReady(app, "shot_5.NEF"), "shot_5.NEF");
    const card = await app.driver.executeScript(
      `const img = document.querySelector('[data-testid="front-card"] img');
       const r = img.getBoundingClientRect();
       return { natural: [img.naturalWidth, img.naturalHeight], drawn: [r.width, r.height] };`,
    );
    // 2/8 of the 6000 x 4000 camera preview, reduced while it decodes: the card copy, since the
    // card's box is under 1200 pixels long in this window.
    assert.deepEqual(card.natural, [1500, 1000]);
    assert.ok(card.drawn[0] < 1200 && card.drawn[0] > 200, `drawn ${card.drawn}`);
    const src = await app.driver.executeScript(
      `return document.querySelector('[data-testid="front-card"] img').src;`,
    );
    assert.match(src, /[?&]kind=card(&|$)/);
    // The inspector measures the same picture.
    await app.waitFor(`return !!document.querySelector('[data-testid="histogram"] path')`, {
      timeout: 10000,
    });
    // The zoom view shows the camera's preview at its own size.
    const [sx, sy] = await centreOf(app, '[data-testid="stage"]');
    xdotool("mousemove", sx, sy, "click", 4);
    const zoomed = await app.waitFor(
      `const img = document.querySelector('.ws-zoom__picture');
       return img && img.complete && img.naturalWidth > 0 ? [img.naturalWidth, img.naturalHeight] : null;`,
      { timeout: 10000 },
    );
    assert.deepEqual(zoomed, [6000, 4000]);
    await pressKey(app, Key.ESCAPE);
    await gone(app, "zoom-view");
    await clickAt(app, '.ws-row[data-position="2"]');
    assert.equal(await frontPictureReady(app, "shot_3.dng"), "shot_3.dng");
    await counterReads(app, "3 / 6");
  });

  it("draws the cards' shadows from pictures that look like the box-shadows they replace", async () => {
    await setTheme(app, "light");
    const root = "document.documentElement";
    assert.ok(
      await app.driver.executeScript(`return ${root}.hasAttribute("data-card-shadow-pictures")`),
    );
    const box = await app.driver.executeScript(
      `const r = document.querySelector('[data-testid="front-card"]').getBoundingClientRect();
       return [r.left, r.top, r.right, r.bottom].map(Math.round);`,
    );
    const pictures = await paintedPixels(app);
    await app.driver.executeScript(`${root}.removeAttribute("data-card-shadow-pictures")`);
    const blurred = await paintedPixels(app);
    await app.driver.executeScript(
      `const style = document.createElement("style");
       style.id = "no-card-shadows";
       style.textContent = ".card { box-shadow: none !important; }";
       document.head.appendChild(style);`,
    );
    const bare = await paintedPixels(app);
    await app.driver.executeScript(
      `document.getElementById("no-card-shadows").remove();
       ${root}.setAttribute("data-card-shadow-pictures", "");`,
    );
    await setTheme(app, "dark");
    // The shadows are there to compare (a light page darkened by up to half) ...
    assert.ok(shadowBandDifference(blurred, bare, box) > 60);
    // ... and the pictures draw them within a few levels of the blur.
    const difference = shadowBandDifference(pictures, blurred, box);
    assert.ok(difference <= 8, `pictures differ by ${difference} levels`);
  });

  it("zooms with the wheel about the pointer, pans, and resets with Escape", async () => {
    // One wheel step in at the stage centre (button 4 scrolls up).
    const [sx, sy] = await centreOf(app, '[data-testid="stage"]');
    xdotool("mousemove", sx, sy, "click", 4);
    await app.waitFor(
      `return document.querySelector('[data-testid="zoom-figure"]')?.textContent === "118%"`,
    );
    // Zoomed: the arrow keys do nothing.
    await pressKey(app, Key.ARROW_UP);
    assert.equal(await counter(app), "3 / 6");
    // Pan by dragging the zoom view, paced as a hand moves.
    xdotool("mousedown", 1);
    for (let step = 1; step <= 3; step++) {
      xdotool("mousemove", sx + 20 * step, sy + 10 * step);
      await sleep(20);
    }
    await sendInput(app, "pointerup", "mouseup", 1);
    const transform = await app.waitFor(
      `const t = document.querySelector('.ws-zoom__picture').style.transform;
       return t.startsWith("translate(0px") ? null : t;`,
    );
    assert.match(transform, /^translate\(60px, 30px\) scale\(1\.18\)/);
    await pressKey(app, Key.ESCAPE);
    await gone(app, "zoom-view");
    // Double-click zooms to 250 %, another returns to 100 %.
    xdotool("mousemove", sx, sy, "click", "--repeat", 2, "--delay", 60, 1);
    await app.waitFor(
      `return document.querySelector('[data-testid="zoom-figure"]')?.textContent === "250%"`,
    );
    // Apart from the first pair by more than the double-click time, so it counts as a new one.
    await sleep(600);
    xdotool("click", "--repeat", 2, "--delay", 60, 1);
    await gone(app, "zoom-view");
  });

  it("finishes with the end panel and its counts", async () => {
    for (const key of ["f", Key.ARROW_UP, Key.ARROW_DOWN, Key.ARROW_UP]) {
      await pressKey(app, key);
    }
    await shown(app, "end-panel");
    const panel = await text(app, "end-panel");
    assert.match(panel, /All photos reviewed!/);
    assert.match(panel, /1 favourite · 3 keep · 2 delete/);
    assert.equal(await counter(app), "6 / 6");
    assert.equal(
      await app.driver.executeScript(
        `return !!document.querySelector('[data-testid="control-bar"]')`,
      ),
      false,
    );
    await screenshotBothThemes(app, "culling-end");
    // Previous brings the last photo back.
    await pressKey(app, Key.ARROW_LEFT);
    await app.waitFor(`return document.querySelector('[data-testid="progress-counter"]').textContent.includes("6 /")
      && !!document.querySelector('[data-testid="front-card"]')`);
  });

  it("starts a session from dropped files, photos only", async () => {
    await clickAt(app, ".ws-header__new");
    await shown(app, "drop-zone");
    const files = [
      ["shot_3.dng", "b_dropped.dng"],
      ["shot_1.dng", "a_dropped.dng"],
    ].map(([source, name]) => [readFileSync(join(shoot.folder, source)).toString("base64"), name]);
    const dropped = await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const data = new DataTransfer();
       for (const [base64, name] of arguments[0]) {
         const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
         data.items.add(new File([bytes], name, { type: "" }));
       }
       data.items.add(new File(["hello"], "readme.txt", { type: "text/plain" }));
       const zone = document.querySelector('[data-testid="drop-zone"]');
       zone.dispatchEvent(new DragEvent("dragover", { dataTransfer: data, bubbles: true, cancelable: true }));
       // Read the zone once it has drawn the drag (a busy machine may take a few frames).
       const start = performance.now();
       const drop = () => {
         const highlighted = zone.textContent;
         if (!/Drop to load/.test(highlighted) && performance.now() - start < 3000) {
           requestAnimationFrame(drop);
           return;
         }
         zone.dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true }));
         done(highlighted);
       };
       requestAnimationFrame(drop);`,
      files,
    );
    assert.match(dropped, /Drop to load/);
    await shown(app, "workspace");
    assert.equal(await counter(app), "1 / 2");
    // Dropped RAW files cross whole and are decoded from their bytes.
    assert.equal(await frontPictureReady(app), "a_dropped.dng");
  });
});
