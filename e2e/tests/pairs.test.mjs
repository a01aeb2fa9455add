// RAW + JPEG pairs in the real window: a folder where the camera wrote a JPEG beside most RAW
// files shows one row and one card per pair; decisions, the export and the move to the Trash
// take both files of a pair; the setting turned off lists every file on its own next time.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import {
  copyFileSync,
  existsSync,
  mkdirSync,
  readFileSync,
  readdirSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { fixturesDir, fixturesMissing, tempFolder } from "../lib/app.mjs";
import {
  byTestId,
  launchAtStart,
  screenshotBothThemes,
  shown,
  text,
  clickTestId as click,
} from "../lib/page.mjs";
import { answerFolderDialog } from "../lib/shoot.mjs";

const nikon = "preview-only/Nikon_D7100_NEF.NEF";
const sony = "preview-only/Sony_SLT-A55V_ARW.ARW";
const canon = "preview-only/Canon_EOS-1Ds-Mark-III_CR2.CR2";

/** The JPEG the camera embedded in a RAW fixture: what it writes beside the RAW file. */
const cameraJpeg = (source) =>
  execFileSync("dcraw", ["-e", "-c", join(fixturesDir, source)], { maxBuffer: 1 << 26 });

/**
 * The shoot, in list order, with each photo's files and decision. g.NEF is no RAW file at
 * all (it has no preview), so its card shows the JPEG beside it.
 */
const shoot = [
  { files: ["a.NEF", "a.JPG"], badge: "NEF+JPG", decision: "delete" },
  { files: ["b.ARW", "b.JPG"], badge: "ARW+JPG", decision: "keep" },
  { files: ["c.CR2", "c.jpg"], badge: "CR2+JPG", decision: "delete" },
  { files: ["d.dng"], badge: null, decision: "star" },
  { files: ["e.JPG"], badge: null, decision: "delete" },
  { files: ["g.NEF", "g.JPG"], badge: "NEF+JPG", decision: "keep" },
];

function makePairFolder() {
  const folder = join(tempFolder("velmora-pairs-"), "PairShoot");
  mkdirSync(folder);
  const put = (name, bytes) => writeFileSync(join(folder, name), bytes);
  copyFileSync(join(fixturesDir, nikon), join(folder, "a.NEF"));
  put("a.JPG", cameraJpeg(nikon));
  copyFileSync(join(fixturesDir, sony), join(folder, "b.ARW"));
  put("b.JPG", cameraJpeg(sony));
  copyFileSync(join(fixturesDir, canon), join(folder, "c.CR2"));
  put("c.jpg", cameraJpeg(canon));
  copyFileSync(join(fixturesDir, "LG_LG-H815_sample_1mp.dng"), join(folder, "d.dng"));
  put("e.JPG", cameraJpeg(canon));
  put("g.NEF", "not a raw file");
  put("g.JPG", cameraJpeg(sony));
  return folder;
}

const rows = (app) =>
  app.driver.executeScript(
    `return [...document.querySelectorAll('[data-testid="photo-list"] .ws-row')].map((row) => [
       row.querySelector(".ws-row__name").textContent,
       row.querySelector('[data-testid="pair-badge"]')?.textContent ?? null,
     ]);`,
  );

/** The front card's picture once it is drawn: its alt text, address and badge. */
const frontCard = (app, alt) =>
  app.waitFor(
    `const card = ${byTestId("front-card")};
     const img = card?.querySelector("img");
     return img && img.alt === arguments[0] && img.complete && img.naturalWidth > 0
       ? { src: img.src, badge: card.querySelector('[data-testid="card-badge"]')?.textContent ?? null }
       : null;`,
    { timeout: 20000 },
    alt,
  );

async function openFolder(app, folder) {
  await answerFolderDialog(app, folder);
  await app.driver.executeScript(`document.querySelector(".start__tile--folder").click()`);
  await shown(app, "workspace");
}

/** The file whose preview the preview address `src` serves. */
const previewedFile = (src) => {
  const url = new URL(src);
  assert.equal(url.protocol, "preview:", src);
  return decodeURIComponent(url.pathname);
};

describe("RAW + JPEG pairs", { skip: fixturesMissing }, () => {
  let app;
  let folder;
  const size = (name) => statSync(join(folder, name)).size;

  before(async () => {
    folder = makePairFolder();
    app = await launchAtStart();
    await openFolder(app, folder);
  });
  after(async () => {
    await app?.close();
  });

  it("lists one row per photo, a pair badged with both extensions", async () => {
    assert.deepEqual(
      await rows(app),
      shoot.map((photo) => [photo.files[0], photo.badge]),
    );
    assert.equal(await text(app, "progress-counter"), "1 / 6");
  });

  it("shows each pair's RAW preview (its JPEG where the RAW has none) and the size of both", async () => {
    for (const [i, photo] of shoot.entries()) {
      const card = await frontCard(app, photo.files[0]);
      assert.equal(card.badge, photo.badge ?? (photo.files[0].endsWith(".dng") ? "DNG" : null));
      if (photo.files[0] === "g.NEF") {
        assert.equal(previewedFile(card.src), join(folder, "g.JPG"));
      } else if (photo.badge !== null) {
        // The RAW file's own preview, made by the backend, not the JPEG file.
        assert.equal(previewedFile(card.src), join(folder, photo.files[0]));
      }
      const bytes = photo.files.reduce((sum, name) => sum + size(name), 0);
      const label = photo.badge
        ? ` · ${photo.badge}`
        : photo.files[0].endsWith(".dng")
          ? " · DNG"
          : "";
      // The caption follows the card a frame behind.
      const caption = await app.waitFor(
        `const line = ${byTestId("caption-line")}?.textContent ?? "";
         return line.endsWith(arguments[0]) ? line : null;`,
        {},
        ` ${i + 1} of 6`,
      );
      const kib = Math.round(bytes / 1024);
      const sizeText = kib < 1024 ? `${kib} KB` : `${(bytes / 1048576).toFixed(1)} MB`;
      assert.equal(caption, `${sizeText}${label} · ${i + 1} of 6`);
      if (i === 0) await screenshotBothThemes(app, "pairs-workspace");
      await click(app, `button-${photo.decision}`);
      await app.waitFor(
        `const c = ${byTestId("progress-counter")}; const e = ${byTestId("end-panel")};
         return e || (c && c.textContent.startsWith(arguments[0] + " /"));`,
        {},
        String(i + 2),
      );
    }
    await shown(app, "end-panel");
    assert.equal(await text(app, "header-counts"), "123");
  });

  it("lists a pair on one line with both names in the review screen", async () => {
    await app.driver.executeScript(`document.querySelector(".ws-end__results").click()`);
    await shown(app, "review-screen");
    assert.ok((await text(app, "review-screen")).includes("6 photos · all reviewed"));
    assert.deepEqual(
      [await text(app, "tile-star"), await text(app, "tile-keep"), await text(app, "tile-del")],
      ["1", "2", "3"],
    );
    const lines = await app.driver.executeScript(
      `return [...${byTestId("review-list-del")}.querySelectorAll(".review-list-name")].map((n) => n.textContent)`,
    );
    assert.deepEqual(lines, ["a.NEF + a.JPG", "c.CR2 + c.jpg", "e.JPG"]);
    assert.equal(await text(app, "delete-start"), "🗑️ Move 5 files to Trash");
    await screenshotBothThemes(app, "pairs-review");
  });

  it("exports both files of each kept pair", async () => {
    await click(app, "export-keeps");
    await shown(app, "export-done-keep", { timeout: 20000 });
    const dest = join(folder, "Keeps");
    assert.deepEqual(readdirSync(dest).sort(), ["b.ARW", "b.JPG", "g.JPG", "g.NEF"]);
    assert.deepEqual(readFileSync(join(dest, "b.JPG")), readFileSync(join(folder, "b.JPG")));
    assert.deepEqual(readFileSync(join(dest, "b.ARW")), readFileSync(join(fixturesDir, sony)));
  });

  it("moves both files of each rejected pair to the Trash, and nothing else", async () => {
    const before = Object.fromEntries(
      ["a.NEF", "a.JPG", "c.CR2", "c.jpg", "e.JPG"].map((n) => [n, readFileSync(join(folder, n))]),
    );
    await click(app, "delete-start");
    await shown(app, "delete-confirm");
    assert.match(await text(app, "delete-confirm"), /^Move 5 files to Trash\?From: /);
    await click(app, "delete-yes");
    await shown(app, "delete-result", { timeout: 20000 });
    assert.equal(await text(app, "delete-result"), "✅ 5 files moved to Trash");

    const trash = join(app.home, ".local/share/Trash");
    assert.deepEqual(readdirSync(join(trash, "files")).sort(), Object.keys(before).sort());
    for (const [name, bytes] of Object.entries(before)) {
      assert.deepEqual(readFileSync(join(trash, "files", name)), bytes, name);
      assert.ok(existsSync(join(trash, "info", `${name}.trashinfo`)), name);
    }
    assert.deepEqual(readdirSync(folder).sort(), [
      "Keeps",
      "b.ARW",
      "b.JPG",
      "d.dng",
      "g.JPG",
      "g.NEF",
    ]);

    // The list marks the three rejected photos as moved, pairs as one row each.
    await click(app, "review-close");
    const moved = await app.waitFor(
      `const names = [...document.querySelectorAll('.ws-row[data-removed="trash"] .ws-row__name')]
         .map((n) => n.textContent);
       return names.length === 3 ? names : null;`,
    );
    assert.deepEqual(moved, ["a.NEF", "c.CR2", "e.JPG"]);
  });

  it("lists every file on its own from the next folder opened once the setting is off", async () => {
    await app.driver.executeScript(`document.querySelector('[aria-label="Settings"]').click()`);
    await shown(app, "settings-panel");
    assert.equal(
      await app.driver.executeScript(
        `return ${byTestId("pair-switch")}.getAttribute("aria-checked")`,
      ),
      "true",
    );
    await click(app, "pair-switch");
    await app.waitFor(`return ${byTestId("pair-switch")}.getAttribute("aria-checked") === "false"`);
    await screenshotBothThemes(app, "pairs-setting-off", "pair-switch");
    await click(app, "settings-scrim");
    // The session on screen stays as it was opened.
    assert.equal((await rows(app)).length, 6);

    await app.driver.executeScript(`document.querySelector(".ws-header__new").click()`);
    await shown(app, "start-screen");
    await openFolder(app, folder);
    assert.deepEqual(await rows(app), [
      ["b.ARW", null],
      ["b.JPG", null],
      ["d.dng", null],
      ["g.JPG", null],
      ["g.NEF", null],
    ]);
  });
});

describe("RAW + JPEG pairs dropped on the window", { skip: fixturesMissing }, () => {
  it("shows one row per dropped pair; a RAW without a preview shows its JPEG", async () => {
    const app = await launchAtStart();
    try {
      const files = [
        [readFileSync(join(fixturesDir, nikon)), "a.NEF", ""],
        [cameraJpeg(nikon), "a.JPG", "image/jpeg"],
        [Buffer.from("not a raw file"), "x.NEF", ""],
        [cameraJpeg(sony), "x.JPG", "image/jpeg"],
      ];
      await app.driver.executeScript(
        `const data = new DataTransfer();
         for (const [base64, name, type] of arguments[0]) {
           const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
           data.items.add(new File([bytes], name, { type }));
         }
         const zone = ${byTestId("drop-zone")};
         zone.dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true }));`,
        files.map(([bytes, name, type]) => [bytes.toString("base64"), name, type]),
      );
      await shown(app, "workspace");
      assert.deepEqual(await rows(app), [
        ["a.NEF", "NEF+JPG"],
        ["x.NEF", "NEF+JPG"],
      ]);
      assert.equal((await frontCard(app, "a.NEF")).badge, "NEF+JPG");
      await click(app, "button-keep");
      const fallback = await frontCard(app, "x.NEF");
      assert.equal(fallback.badge, "NEF+JPG");
      assert.equal(await text(app, "front-card").then((t) => t.includes("failed")), false);
    } finally {
      await app.close();
    }
  });
});
