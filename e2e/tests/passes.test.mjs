// The second pass in the real window: stars and colour labels by keys (with undo), the filter
// bar and its counter, N to the next undecided photo, stars and labels in the XMP sidecars as
// exiftool reads them, everything back after kill -9, and capture-time order on a folder whose
// names and capture times disagree.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, readFileSync, utimesSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, describe, it } from "node:test";
import { fixturesDir, tempFolder } from "../lib/app.mjs";
import { byTestId, clickAt, launchAtStart, pressKey, shown } from "../lib/page.mjs";
import { answerFolderDialog, copyShoot, hasExiftool } from "../lib/shoot.mjs";
import { settle } from "../lib/wait.mjs";

const counter = (app) =>
  app.driver.executeScript(
    `return ${byTestId("progress-counter")}?.textContent.replace(/\\s+/g, " ") ?? null`,
  );

const counterReads = (app, expected) =>
  app.waitFor(
    `return ${byTestId("progress-counter")}?.textContent.replace(/\\s+/g, " ") === arguments[0]`,
    {},
    expected,
  );

/** The current photo's name, stars and label as the caption shows them. */
const caption = (app) =>
  app.driver.executeScript(
    `const bar = ${byTestId("control-bar")};
     const stars = bar.querySelector('[data-testid="stars"]');
     const dot = bar.querySelector('[data-testid="label-dot"]');
     return { name: bar.querySelector('.ws-caption__name').textContent,
              stars: stars ? Number(stars.dataset.stars) : 0,
              text: stars ? stars.textContent : "",
              label: dot ? dot.dataset.label : null };`,
  );

const captionReads = (app, expected) =>
  settle(
    () => caption(app),
    (now) => JSON.stringify(now) === JSON.stringify({ ...now, ...expected }),
  ).then((now) => {
    assert.deepEqual({ ...now, ...expected }, now);
    return now;
  });

/** Every list row's name, stars and label, in list order. */
const rows = (app) =>
  app.driver.executeScript(
    `return [...document.querySelectorAll('.ws-row')].map((row) => {
       const stars = row.querySelector('[data-testid="stars"]');
       const dot = row.querySelector('[data-testid="label-dot"]');
       return [row.querySelector('.ws-row__name').textContent,
               stars ? Number(stars.dataset.stars) : 0, dot ? dot.dataset.label : null];
     });`,
  );

/** The header's counters as one text: favourites, keeps, rejects ("120"). */
const headerCounts = (app) =>
  app.driver.executeScript(`return ${byTestId("header-counts")}.textContent.replace(/\\s+/g, "")`);

const savedNow = (app) =>
  app.waitFor(`return ${byTestId("save-indicator")}?.dataset.state === "saved"`);

function exifOf(path) {
  try {
    const [tags] = JSON.parse(
      execFileSync("exiftool", ["-json", "-XMP:Rating", "-XMP:Label", path], { encoding: "utf8" }),
    );
    return { rating: tags.Rating ?? null, label: tags.Label ?? null };
  } catch {
    return null;
  }
}

async function openSettings(app) {
  await app.driver.executeScript(`document.querySelector('[aria-label="Settings"]').click()`);
  await shown(app, "settings-panel");
}

async function closeSettings(app) {
  await app.driver.executeScript(`${byTestId("settings-scrim")}.click()`);
  await app.waitFor(`return !${byTestId("settings-panel")}`);
}

describe("the second pass", { skip: !hasExiftool }, () => {
  const apps = [];
  after(async () => {
    for (const app of apps) await app?.close();
  });
  const stateHome = tempFolder("velmora-state-");
  const folder = tempFolder("velmora-passes-");
  copyShoot(folder); // shot_1.dng … shot_6.dng
  // Another tool's sidecar with a label that is none of the four.
  writeFileSync(
    join(folder, "shot_6.xmp"),
    `<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
<rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmp:Label="Purple" xmp:CreatorTool="other app"/>
</rdf:RDF></x:xmpmeta>`,
  );
  let app;

  it("rates and labels by keys, with undo, and writes both into the sidecars", async () => {
    app = await launchAtStart({ stateHome });
    apps.push(app);
    await answerFolderDialog(app, folder);
    await clickAt(app, ".start__tile--folder");
    await counterReads(app, "1 / 6");
    await openSettings(app);
    await clickAt(app, '[data-testid="sidecar-switch"]');
    await app.waitFor(
      `return ${byTestId("sidecar-switch")}.getAttribute("aria-checked") === "true"`,
    );
    await closeSettings(app);

    // shot_1: 3 stars make an undecided photo a keep; the label key toggles.
    await pressKey(app, "3");
    await captionReads(app, { name: "shot_1.dng", stars: 3, text: "★★★☆☆", label: null });
    assert.equal(await headerCounts(app), "010");
    await pressKey(app, "7");
    await captionReads(app, { stars: 3, label: "yellow" });
    await pressKey(app, "7");
    await captionReads(app, { stars: 3, label: null });
    await pressKey(app, "8");
    await captionReads(app, { stars: 3, label: "green" });
    await pressKey(app, "9");
    await captionReads(app, { stars: 3, label: "blue" });
    await pressKey(app, "z"); // the label change is undone: green again
    await captionReads(app, { stars: 3, label: "green" });
    assert.equal(await counter(app), "1 / 6", "stars and labels do not move on");

    // shot_2 rejected, then 2 stars make it a keep; 0 clears the stars and keeps the keep.
    await pressKey(app, "Right");
    await pressKey(app, "Down"); // rejected, on to shot_3
    await counterReads(app, "3 / 6");
    await pressKey(app, "Left");
    await pressKey(app, "2");
    await captionReads(app, { name: "shot_2.ARW", stars: 2 });
    assert.equal(await headerCounts(app), "020");
    await pressKey(app, "0");
    await captionReads(app, { stars: 0 });
    assert.equal(await headerCounts(app), "020", "0 clears the stars, the decision stays");

    // shot_3 a favourite with 5 stars; shot_4 red only; shot_6 ("Purple" elsewhere) blue.
    await pressKey(app, "Right");
    await pressKey(app, "f");
    await counterReads(app, "4 / 6");
    await pressKey(app, "Left");
    await pressKey(app, "5");
    await captionReads(app, { name: "shot_3.dng", stars: 5 });
    await pressKey(app, "Right");
    await pressKey(app, "6");
    await captionReads(app, { name: "shot_4.CR2", label: "red" });
    await pressKey(app, "Right");
    await pressKey(app, "Right");
    await pressKey(app, "9");
    await captionReads(app, { name: "shot_6.dng", label: "blue" });
    assert.equal(await headerCounts(app), "120");

    assert.deepEqual(await rows(app), [
      ["shot_1.dng", 3, "green"],
      ["shot_2.ARW", 0, null],
      ["shot_3.dng", 5, null],
      ["shot_4.CR2", 0, "red"],
      ["shot_5.NEF", 0, null],
      ["shot_6.dng", 0, "blue"],
    ]);

    const expected = {
      "shot_1.xmp": { rating: 3, label: "Green" },
      "shot_2.xmp": { rating: 1, label: null },
      "shot_3.xmp": { rating: 5, label: null },
      "shot_4.xmp": { rating: null, label: "Red" },
      "shot_6.xmp": { rating: null, label: "Blue" },
    };
    const read = () =>
      Object.fromEntries(Object.keys(expected).map((n) => [n, exifOf(join(folder, n))]));
    const written = await settle(read, (v) => JSON.stringify(v) === JSON.stringify(expected), {
      timeout: 10000,
    });
    assert.deepEqual(written, expected);
    assert.match(readFileSync(join(folder, "shot_6.xmp"), "utf8"), /other app/);

    // The label cleared: the other tool's "Purple" comes back.
    await pressKey(app, "9");
    await captionReads(app, { label: null });
    await settle(
      () => exifOf(join(folder, "shot_6.xmp")),
      (v) => v?.label === "Purple",
      { timeout: 10000 },
    );
    assert.deepEqual(exifOf(join(folder, "shot_6.xmp")), { rating: null, label: "Purple" });
    await savedNow(app);
  });

  it("filters the list and the counter, and N goes to the next undecided photo", async () => {
    await clickAt(app, '.ws-row[data-position="0"]');
    await counterReads(app, "1 / 6");
    await clickAt(app, '[data-testid="filter-keeps"]');
    await counterReads(app, "1 / 2 · filtered from 6");
    assert.deepEqual(
      (await rows(app)).map(([name]) => name),
      ["shot_1.dng", "shot_2.ARW"],
    );
    await pressKey(app, "Right");
    await counterReads(app, "2 / 2 · filtered from 6");
    await captionReads(app, { name: "shot_2.ARW" });

    // At least 3 stars, any decision: shot_1 and the favourite shot_3.
    await clickAt(app, '[data-testid="filter-all"]');
    await app.driver.executeScript(
      `const select = ${byTestId("filter-stars")};
       const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set;
       set.call(select, "3");
       select.dispatchEvent(new Event("change", { bubbles: true }));`,
    );
    await settle(
      () => rows(app),
      (now) => now.length === 2,
    );
    assert.deepEqual(
      (await rows(app)).map(([name]) => name),
      ["shot_1.dng", "shot_3.dng"],
    );
    assert.match(await counter(app), /^\d \/ 2 · filtered from 6$/);

    // A photo that stops matching stays until the user moves on.
    await clickAt(app, '.ws-row[data-position="0"]');
    await captionReads(app, { name: "shot_1.dng" });
    await pressKey(app, "1");
    await captionReads(app, { name: "shot_1.dng", stars: 1 });
    await pressKey(app, "Right");
    await captionReads(app, { name: "shot_3.dng" });
    await counterReads(app, "1 / 1 · filtered from 6");
    await pressKey(app, "3");
    await captionReads(app, { name: "shot_3.dng", stars: 3 });

    // The red label only.
    await app.driver.executeScript(
      `const select = ${byTestId("filter-stars")};
       const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set;
       set.call(select, "0");
       select.dispatchEvent(new Event("change", { bubbles: true }));`,
    );
    await clickAt(app, '[data-testid="filter-label-red"]');
    await counterReads(app, "1 / 1 · filtered from 6");
    await captionReads(app, { name: "shot_4.CR2", label: "red" });

    // Back to every photo: N goes to the next undecided photo, wrapping once.
    await clickAt(app, '[data-testid="filter-label-red"]');
    await counterReads(app, "4 / 6");
    await pressKey(app, "n");
    await captionReads(app, { name: "shot_5.NEF" });
    await pressKey(app, "n");
    await captionReads(app, { name: "shot_6.dng" });
    await pressKey(app, "n"); // wraps to shot_4
    await captionReads(app, { name: "shot_4.CR2" });
    await savedNow(app);
  });

  it("brings stars, labels and the filter back after kill -9", async () => {
    await clickAt(app, '[data-testid="filter-undecided"]');
    await counterReads(app, "1 / 3 · filtered from 6");
    await savedNow(app);
    process.kill(app.appPid(), "SIGKILL");
    await app.close();

    const second = await launchAtStart({ stateHome });
    apps.push(second);
    await shown(second, "recent-list");
    await clickAt(second, '[data-testid="recent-row"] .start__recent-open');
    await shown(second, "workspace");
    await second.waitFor(
      `return ${byTestId("filter-undecided")}?.getAttribute("aria-checked") === "true"`,
    );
    await clickAt(second, '[data-testid="filter-all"]');
    await settle(
      () => counter(second),
      (now) => /^\d \/ 6$/.test(now ?? ""),
    );
    assert.deepEqual(await rows(second), [
      ["shot_1.dng", 1, "green"],
      ["shot_2.ARW", 0, null],
      ["shot_3.dng", 3, null],
      ["shot_4.CR2", 0, "red"],
      ["shot_5.NEF", 0, null],
      ["shot_6.dng", 0, null],
    ]);
    assert.equal(await headerCounts(second), "120");
  });

  it("orders by capture time when the names and the capture times disagree", async () => {
    const shoot = tempFolder("velmora-two-bodies-");
    // Two bodies at one event: the names run one way, the capture times interleave.
    const taken = [
      ["a_body1.dng", "2026:06:01 10:00:03", "0", "+02:00"],
      ["b_body1.dng", "2026:06:01 10:00:01", "5", "+02:00"],
      ["c_body2.dng", "2026:06:01 08:00:01", "2", "+00:00"], // 10:00:01.2 at +02:00
      ["d_body2.dng", "2026:06:01 08:00:02", "0", "+00:00"],
      ["e_none.dng", null, null, null],
    ];
    for (const [name, time, subsec, offset] of taken) {
      const path = join(shoot, name);
      copyFileSync(join(fixturesDir, "LG_LG-H815_sample_1mp.dng"), path);
      if (time) {
        execFileSync("exiftool", [
          "-q",
          "-overwrite_original",
          `-DateTimeOriginal=${time}`,
          `-SubSecTimeOriginal=${subsec}`,
          `-OffsetTimeOriginal=${offset}`,
          path,
        ]);
      } else {
        execFileSync("exiftool", ["-q", "-overwrite_original", "-DateTimeOriginal=", path]);
      }
    }
    // Without a capture time the file's modification time counts: before them all.
    const early = new Date("2026-06-01T07:00:00Z");
    utimesSync(join(shoot, "e_none.dng"), early, early);

    const app3 = await launchAtStart();
    apps.push(app3);
    await openSettings(app3);
    await clickAt(app3, '[data-testid="order-capture"]');
    await app3.waitFor(
      `return ${byTestId("order-capture")}.getAttribute("aria-checked") === "true"`,
    );
    await closeSettings(app3);
    await answerFolderDialog(app3, shoot);
    await clickAt(app3, ".start__tile--folder");
    await counterReads(app3, "1 / 5");
    const order = await settle(
      async () => (await rows(app3)).map(([name]) => name),
      (names) => names[0] === "e_none.dng" && names[4] === "a_body1.dng",
      { timeout: 10000 },
    );
    // Nothing was done yet: the session starts at the first photo in capture order.
    await captionReads(app3, { name: "e_none.dng" });
    await counterReads(app3, "1 / 5");
    assert.deepEqual(order, [
      "e_none.dng",
      "c_body2.dng",
      "b_body1.dng",
      "d_body2.dng",
      "a_body1.dng",
    ]);

    // Back to file names.
    await openSettings(app3);
    await clickAt(app3, '[data-testid="order-name"]');
    await closeSettings(app3);
    await settle(
      async () => (await rows(app3)).map(([name]) => name),
      (names) => names[0] === "a_body1.dng",
    );
    assert.deepEqual(
      (await rows(app3)).map(([name]) => name),
      ["a_body1.dng", "b_body1.dng", "c_body2.dng", "d_body2.dng", "e_none.dng"],
    );
    // The current photo stays current when the order changes.
    await counterReads(app3, "5 / 5");
    await captionReads(app3, { name: "e_none.dng" });
  });
});
