// Memory cards and folders of mixed files, in the real window: a card's root opens the photos
// of its sub-folders (DCIM/100NIKON, DCIM/101NIKON) as one session saved under the root, whose
// decisions and Trash act on the real files; a tree without photos says so; files that are not
// photos are named; a camera preview far smaller than the card fills it and is replaced by the
// RAW developed.
import assert from "node:assert/strict";
import { copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";
import { fixturesDir, launchApp, tempFolder, withApp } from "../lib/app.mjs";
import { byTestId, gone, pressKey, shown, text, clickButton } from "../lib/page.mjs";
import { answerFolderDialog } from "../lib/shoot.mjs";

/** Copies the fixture `source` to `path` below `root`, making the folders on the way. */
function place(root, path, source) {
  const target = join(root, path);
  mkdirSync(join(target, ".."), { recursive: true });
  copyFileSync(join(fixturesDir, source), target);
  return target;
}

const nef = "preview-only/Nikon_D7100_NEF.NEF";

/** A Nikon card: two photo folders under DCIM, a MISC folder, and a hidden folder's photo. */
function makeCard() {
  const card = join(tempFolder("velmora-card-"), "NIKON D7100");
  place(card, "DCIM/100NIKON/DSC_0001.NEF", nef);
  place(card, "DCIM/100NIKON/DSC_0002.NEF", nef);
  place(card, "DCIM/101NIKON/DSC_0003.NEF", nef);
  place(card, ".Trashes/501/DSC_0000.NEF", nef);
  mkdirSync(join(card, "MISC"));
  writeFileSync(join(card, "NIKON001.DSC"), "camera's own file");
  return card;
}

const counterIs = (app, value) =>
  app.waitFor(`return ${byTestId("progress-counter")}?.textContent === arguments[0]`, {}, value);

const lines = (app, id) =>
  app.driver.executeScript(
    `return [...document.querySelectorAll('[data-testid="${id}"]')].map((n) => n.textContent)`,
  );

const savedNow = (app) =>
  app.waitFor(`return ${byTestId("save-indicator")}?.dataset.state === "saved"`);

/** Opens `folder` through the start screen's Open Folder, with the dialog answered. */
async function openByDialog(app, folder) {
  await answerFolderDialog(app, folder);
  await app.driver.executeScript(`document.querySelector(".start__tile--folder").click()`);
}

/** The front card's picture: its natural size, its drawn size, the box's size and its kind. */
const frontPicture = (app) =>
  app.driver.executeScript(
    `const img = document.querySelector('[data-testid="front-card"] img');
     const box = document.querySelector('[data-testid="front-card"] .card__box');
     if (!img || !box || !img.complete || img.naturalWidth === 0) return null;
     const drawn = img.getBoundingClientRect();
     return { natural: [img.naturalWidth, img.naturalHeight], drawn: [drawn.width, drawn.height],
              box: [box.clientWidth, box.clientHeight],
              kind: new URL(img.src).searchParams.get("kind") };`,
  );

/** True when the drawn picture touches two opposite sides of the box (it fills the card). */
function fillsBox({ drawn, box }) {
  return Math.abs(drawn[0] - box[0]) <= 2 || Math.abs(drawn[1] - box[1]) <= 2;
}

describe("card roots", () => {
  it("opens a card's sub-folders as one session that acts on the real files and resumes", async () => {
    const card = makeCard();
    const stateHome = tempFolder("velmora-card-state-");
    const home = tempFolder("velmora-card-home-");
    let app = await launchApp({ stateHome, home });
    try {
      await shown(app, "start-screen");
      await openByDialog(app, card);
      await counterIs(app, "1 / 3");
      assert.deepEqual(await lines(app, "open-note"), ["Including 2 sub-folders"]);
      assert.deepEqual(await lines(app, "open-notice"), []);
      // The notes sit under the header, never over it.
      const placement = await app.driver.executeScript(
        `const header = document.querySelector(".ws-header").getBoundingClientRect();
         const notes = ${byTestId("open-notices")}.getBoundingClientRect();
         return { headerBottom: header.bottom, notesTop: notes.top };`,
      );
      assert.ok(placement.notesTop >= placement.headerBottom - 0.5, JSON.stringify(placement));
      const rows = await app.driver.executeScript(
        `return [...document.querySelectorAll(".ws-row")].map((row) => row.title)`,
      );
      assert.deepEqual(rows, [
        "DCIM/100NIKON/DSC_0001.NEF",
        "DCIM/100NIKON/DSC_0002.NEF",
        "DCIM/101NIKON/DSC_0003.NEF",
      ]);
      await app.waitFor(`return !!document.querySelector('[data-testid="front-card"] img')`);
      await app.screenshot("card-root");

      await pressKey(app, "Down"); // DSC_0001: delete
      await counterIs(app, "2 / 3");
      await pressKey(app, "Up"); // DSC_0002: keep
      await counterIs(app, "3 / 3");
      await savedNow(app);
    } finally {
      await app.close();
    }

    // Opened again from the command line: the session saved under the card's root resumes.
    app = await launchApp({ stateHome, home, args: [card] });
    try {
      await shown(app, "resume-bar", { timeout: 30000 });
      assert.equal(await text(app, "resume-text"), "Resumed · 2 of 3 decided");
      await counterIs(app, "3 / 3");
      assert.deepEqual(await lines(app, "open-note"), ["Including 2 sub-folders"]);

      await clickButton(app, "Results");
      await shown(app, "review-screen");
      await app.driver.executeScript(`${byTestId("delete-start")}.click()`);
      await shown(app, "delete-confirm");
      await app.driver.executeScript(`${byTestId("delete-yes")}.click()`);
      await shown(app, "delete-result", { timeout: 20000 });
      const result = await text(app, "delete-result");
      const trashed = join(card, "DCIM/100NIKON/DSC_0001.NEF");
      assert.ok(!existsSync(trashed), `the real file left its sub-folder: ${result}`);
      const info = readFileSync(
        join(app.home, ".local/share/Trash/info/DSC_0001.NEF.trashinfo"),
        "utf8",
      );
      assert.match(info, /Path=.*DCIM\/100NIKON\/DSC_0001\.NEF/);
      assert.ok(existsSync(join(card, "DCIM/100NIKON/DSC_0002.NEF")));
      assert.ok(existsSync(join(card, ".Trashes/501/DSC_0000.NEF")));
    } finally {
      await app.close();
    }
  });

  it("a tree without photos says so, from the command line and from Open Folder", async () => {
    const empty = join(tempFolder("velmora-card-empty-"), "EMPTY CARD");
    mkdirSync(join(empty, "DCIM/100NIKON"), { recursive: true });
    mkdirSync(join(empty, "MISC"));
    const says = `No photos in ${empty} or its sub-folders`;
    await withApp(
      async (app) => {
        await shown(app, "open-notices", { timeout: 30000 });
        assert.deepEqual(await lines(app, "open-notice"), [says]);
      },
      { args: [empty] },
    );
    await withApp(async (app) => {
      await shown(app, "start-screen");
      await openByDialog(app, empty);
      await shown(app, "open-notices");
      assert.deepEqual(await lines(app, "open-notice"), [says]);
      assert.ok(await text(app, "start-screen"));
    });
  });
});

describe("files of every kind", () => {
  it("shows CRW and KDC files, names the files it does not show, and forgets that at the next opening", async () => {
    const folder = tempFolder("velmora-mixed-");
    place(folder, "old.CRW", "Canon_EOS-D30_CRW.CRW");
    place(folder, "tiny.KDC", "Kodak_DC50_RAW_KODAK_DC50.KDC");
    place(folder, "GOPR0024.GPR", "GoPro_HERO6-Black_GOPR0024.GPR");
    writeFileSync(join(folder, "notes.txt"), "shot list");
    writeFileSync(join(folder, "old.CRW.xmp"), "<x:xmpmeta/>");
    writeFileSync(join(folder, ".DS_Store"), "");
    const plain = tempFolder("velmora-plain-");
    place(plain, "a.dng", "Nikon_D500_DSC8695.dng");

    await withApp(
      async (app) => {
        await counterIs(app, "1 / 2");
        assert.deepEqual(await lines(app, "open-note"), [
          "2 files not shown: .gpr, .txt (not a photo type Velmora reads)",
        ]);
        for (const [position, name] of [
          [1, "old.CRW"],
          [2, "tiny.KDC"],
        ]) {
          await counterIs(app, `${position} / 2`);
          await app.waitFor(
            `const img = document.querySelector('[data-testid="front-card"] img');
             return img?.alt === arguments[0] && img.complete && img.naturalWidth > 0;`,
            { timeout: 60000 },
            name,
          );
          if (position === 1) await pressKey(app, "Right");
        }
        await app.screenshot("not-shown-notice");

        // A new session from the start screen: the last opening's notes do not come along.
        await clickButton(app, "New session");
        await shown(app, "start-screen");
        await openByDialog(app, plain);
        await counterIs(app, "1 / 1");
        await gone(app, "open-notices");
      },
      { args: [folder] },
    );
  });
});

describe("small camera previews", () => {
  it("fills the card at once and swaps in the RAW developed", async () => {
    const folder = tempFolder("velmora-small-");
    place(folder, "a_lg.dng", "LG_LG-H815_sample_1mp.dng");
    place(folder, "b_fuji.raf", "preview-only/Fujifilm_FinePix-S5Pro_FujiFilm.raf");
    await withApp(
      async (app) => {
        await counterIs(app, "1 / 2");
        // The first picture drawn (the 256 × 144 camera preview, unless the developed one has
        // already replaced it) fills the card.
        const first = await app.waitFor(
          `const img = document.querySelector('[data-testid="front-card"] img');
           const box = document.querySelector('[data-testid="front-card"] .card__box');
           if (!img || !img.complete || img.naturalWidth === 0) return null;
           const r = img.getBoundingClientRect();
           return { natural: [img.naturalWidth, img.naturalHeight], drawn: [r.width, r.height],
                    box: [box.clientWidth, box.clientHeight],
                    kind: new URL(img.src).searchParams.get("kind") };`,
          { timeout: 30000 },
        );
        assert.ok(fillsBox(first), `the preview fills the card: ${JSON.stringify(first)}`);
        const developed = await app.waitFor(
          `const img = document.querySelector('[data-testid="front-card"] img');
           return img && new URL(img.src).searchParams.get("kind") === "developed" &&
             img.complete && img.naturalWidth > 0 ? [img.naturalWidth, img.naturalHeight] : null;`,
          { timeout: 60000 },
        );
        // Larger than the camera's 256 × 144 preview (2400 pixels long).
        assert.ok(Math.max(...developed) > 256, `developed ${developed}`);
        const after = await frontPicture(app);
        assert.ok(
          fillsBox(after),
          `the developed picture fills the card: ${JSON.stringify(after)}`,
        );
        await app.screenshot("small-preview-developed");

        // The Fujifilm sample has no sensor data: its 160 × 120 preview stays, filling the card.
        await pressKey(app, "Right");
        await counterIs(app, "2 / 2");
        const fuji = await app.waitFor(
          `const img = document.querySelector('[data-testid="front-card"] img');
           return img?.alt === "b_fuji.raf" && img.complete && img.naturalWidth > 0;`,
          { timeout: 30000 },
        );
        assert.ok(fuji);
        const raf = await frontPicture(app);
        assert.ok(fillsBox(raf), `the RAF's preview fills the card: ${JSON.stringify(raf)}`);
        await app.screenshot("small-preview-raf");
      },
      { args: [folder] },
    );
  });
});
