// Long file operations in the real window: an export of 200 files of 5 MB shows its progress
// moving and stops on "Cancel" without leaving a partial file under a final name; a move of
// 2,000 files to a private Trash shows how far it has come; and the window's main loop keeps
// answering while 2,000 files go to the Trash or are deleted for good. Figures are printed.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { deflateSync } from "node:zlib";
import { tempFolder } from "../lib/app.mjs";
import { byTestId, launchAtStart, pressKey, shown, text } from "../lib/page.mjs";
import { answerFolderDialog } from "../lib/shoot.mjs";
import { settle } from "../lib/wait.mjs";
import { pngChunk, xdotool } from "../lib/x11.mjs";

const BIG = 200;
const BIG_BYTES = 5_000_000;
const SMALL = 2000;

/** A small grey PNG, padded after its end with `size` - its length zero bytes. */
function png(size = 0) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(8, 0);
  header.writeUInt32BE(8, 4);
  header[8] = 8; // bit depth
  header[9] = 0; // grey
  const rows = Buffer.alloc(8 * 9, 0x80);
  for (let y = 0; y < 8; y++) rows[y * 9] = 0; // no filter
  const image = Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk("IHDR", header),
    pngChunk("IDAT", deflateSync(rows)),
    pngChunk("IEND", Buffer.alloc(0)),
  ]);
  return size > image.length ? Buffer.concat([image, Buffer.alloc(size - image.length)]) : image;
}

const bigName = (i) => `a${String(i).padStart(3, "0")}.png`;
const smallName = (i) => `b${String(i).padStart(4, "0")}.png`;

/** The shoot: 200 photos of 5 MB to star and export, then 2,000 small ones to reject. */
function makeShoot() {
  const folder = join(tempFolder("velmora-progress-"), "Shoot");
  mkdirSync(folder);
  const big = png(BIG_BYTES);
  for (let i = 0; i < BIG; i++) writeFileSync(join(folder, bigName(i)), big);
  const small = png();
  for (let i = 0; i < SMALL; i++) writeFileSync(join(folder, smallName(i)), small);
  return folder;
}

/** The header's counter as numbers ("12 / 2200"), and whether the end panel shows. */
async function counter(app) {
  return app.driver.executeScript(
    `const [current, count] = ${byTestId("progress-counter")}.textContent.split("/").map(Number);
     return { current, count, end: !!${byTestId("end-panel")} };`,
  );
}

/** Waits until the counter has stood still for two readings (the keys sent are handled). */
function counterStill(app) {
  let last = null;
  return settle(
    () => counter(app),
    (now) => {
      const still = last !== null && now.current === last.current && now.end === last.end;
      last = now;
      return still;
    },
    { timeout: 20000, interval: 200 },
  );
}

/** Decides the next `count` photos with the X key `key`, in batches, never past them. */
async function decide(app, key, count) {
  const start = await counterStill(app);
  const target = start.current + count;
  for (let batches = 0; batches < 100; batches++) {
    const now = await counterStill(app);
    if (now.current >= target || now.end) return;
    xdotool("key", "--delay", 8, ...Array(Math.min(target - now.current, 100)).fill(key));
  }
  throw new Error(`could not decide ${count} photos with ${key}`);
}

/**
 * Starts watching the page: every text the element `textId` shows (as it changes), the time
 * between animation frames, and the round trip of a cheap command answered on the window's
 * main loop, sent again 10 ms after each answer. With `cancelAt`, the page presses the
 * `cancelId` button itself once the text's first number reaches it.
 */
async function watch(app, { textId, cancelId = null, cancelAt = Infinity }) {
  await app.driver.executeScript(
    `const [textId, cancelId, cancelAt] = arguments;
     const probe = (window.__probe = { texts: [], frames: [], pings: [], running: true, cancelled: false });
     const seen = () => {
       const shown = document.querySelector('[data-testid="' + textId + '"]')?.textContent;
       if (shown && shown !== probe.texts.at(-1)) probe.texts.push(shown);
       const number = Number(/\\d+/.exec(shown ?? "")?.[0] ?? 0);
       if (cancelId && !probe.cancelled && number >= cancelAt) {
         probe.cancelled = true;
         probe.cancelledAt = shown;
         document.querySelector('[data-testid="' + cancelId + '"]').click();
       }
     };
     probe.observer = new MutationObserver(seen);
     probe.observer.observe(document.body, { subtree: true, childList: true, characterData: true });
     let last = performance.now();
     const frame = (t) => {
       probe.frames.push(t - last);
       last = t;
       if (probe.running) requestAnimationFrame(frame);
     };
     requestAnimationFrame(frame);
     (async () => {
       while (probe.running) {
         const sent = performance.now();
         await window.__velmoraInvoke("get_app_version");
         probe.pings.push(performance.now() - sent);
         await new Promise((resolve) => setTimeout(resolve, 10));
       }
     })();`,
    textId,
    cancelId,
    cancelAt === Infinity ? null : cancelAt,
  );
}

/** Stops watching and returns what was seen, with the longest frame gap and round trip. */
async function watched(app) {
  const probe = await app.driver.executeScript(
    `const probe = window.__probe;
     probe.running = false;
     probe.observer.disconnect();
     return { texts: probe.texts, frames: probe.frames, pings: probe.pings,
              cancelledAt: probe.cancelledAt ?? null };`,
  );
  const max = (values) => Math.round(Math.max(0, ...values));
  return { ...probe, longestFrame: max(probe.frames), longestPing: max(probe.pings) };
}

const numbersOf = (texts, pattern) => texts.map((shown) => pattern.exec(shown)).filter(Boolean);

describe("long file operations", () => {
  let app;
  let shoot;

  before(async () => {
    shoot = makeShoot();
    app = await launchAtStart();
    await answerFolderDialog(app, shoot);
    await app.driver.executeScript(`document.querySelector(".start__tile--folder").click()`);
    await shown(app, "workspace");
    await app.waitFor(`return ${byTestId("progress-counter")}?.textContent.includes("/ 2200")`);
    await pressKey(app, "f"); // one by itself first, so the page surely has the keyboard
    await decide(app, "f", BIG - 1);
    await decide(app, "Down", SMALL);
    await shown(app, "end-panel", { timeout: 30000 });
    await app.driver.executeScript(
      `[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "View Results").click()`,
    );
    await shown(app, "review-screen");
    assert.deepEqual(
      [await text(app, "tile-star"), await text(app, "tile-del")],
      [String(BIG), String(SMALL)],
    );
  });
  after(async () => {
    await app?.close();
  });

  it("exports 200 files of 5 MB with the progress moving; cancel leaves no partial file", async () => {
    await watch(app, {
      textId: "export-progress-text-star",
      cancelId: "export-progress-star-cancel",
      cancelAt: 40,
    });
    const started = Date.now();
    await app.driver.executeScript(`${byTestId("export-favs")}.click()`);
    await shown(app, "export-done-star", { timeout: 120000 });
    const took = Date.now() - started;
    const probe = await watched(app);
    console.log(
      `export of ${BIG} × 5 MB, cancelled at "${probe.cancelledAt}" after ${took} ms: ` +
        `${probe.texts.length} texts (${probe.texts.slice(0, 3).join(" | ")} … ${probe.texts.at(-1)}); ` +
        `longest main-loop round trip ${probe.longestPing} ms over ${probe.pings.length}, ` +
        `longest frame gap ${probe.longestFrame} ms`,
    );

    // The text moved through the files and the bytes, never back.
    const copying = numbersOf(probe.texts, /^Copying (\d+) of 200(?: · (\d+\.\d) of 1\.0 GB)?$/);
    assert.equal(copying.length, probe.texts.length, probe.texts.join("\n"));
    assert.equal(probe.texts[0], "Copying 1 of 200");
    const files = copying.map((m) => Number(m[1]));
    const gigabytes = copying.filter((m) => m[2] !== undefined).map((m) => Number(m[2]));
    assert.ok(new Set(files).size >= 5, `file counts seen: ${files}`);
    assert.ok(
      gigabytes.some((value) => value > 0),
      `bytes seen: ${gigabytes}`,
    );
    for (let i = 1; i < files.length; i++) assert.ok(files[i] >= files[i - 1], files.join());
    for (let i = 1; i < gigabytes.length; i++)
      assert.ok(gigabytes[i] >= gigabytes[i - 1], gigabytes.join());
    assert.ok(probe.cancelledAt, "the page pressed Cancel");

    // The outcome names what was copied; the folder holds exactly those files, whole.
    const done = await text(app, "export-done-star");
    const outcome = /^✓ (\d+) favourites copied to \/Favourites · Cancelled: (\d+) not copied/.exec(
      done,
    );
    assert.ok(outcome, done);
    const copied = Number(outcome[1]);
    assert.equal(copied + Number(outcome[2]), BIG);
    assert.ok(copied >= 39 && copied < BIG, `copied ${copied}`);
    const dest = join(shoot, "Favourites");
    const names = readdirSync(dest).sort();
    assert.deepEqual(
      names,
      Array.from({ length: copied }, (_, i) => bigName(i)),
      "the first files, under their names, and no temporary file",
    );
    for (const name of names) assert.equal(statSync(join(dest, name)).size, BIG_BYTES, name);
    assert.deepEqual(
      readFileSync(join(dest, names.at(-1))),
      readFileSync(join(shoot, names.at(-1))),
    );
    await app.screenshot("progress-export-cancelled");
  });

  it("moves 2,000 files to the Trash showing how far it has come, the window answering", async () => {
    await app.driver.executeScript(`${byTestId("delete-start")}.click()`);
    await shown(app, "delete-confirm");
    await watch(app, { textId: "delete-running" });
    const started = Date.now();
    await app.driver.executeScript(`${byTestId("delete-yes")}.click()`);
    await shown(app, "delete-result", { timeout: 120000 });
    const took = Date.now() - started;
    const probe = await watched(app);
    console.log(
      `trash of ${SMALL} files in ${took} ms: ${probe.texts.length} texts ` +
        `(${probe.texts.slice(0, 3).join(" | ")} … ${probe.texts.at(-1)}); ` +
        `longest main-loop round trip ${probe.longestPing} ms over ${probe.pings.length}, ` +
        `longest frame gap ${probe.longestFrame} ms`,
    );
    const moving = numbersOf(probe.texts, /^Moving (\d+) of 2000 to Trash$/).map((m) =>
      Number(m[1]),
    );
    assert.ok(moving.length >= 2, probe.texts.join("\n"));
    for (let i = 1; i < moving.length; i++) assert.ok(moving[i] > moving[i - 1], moving.join());
    assert.equal(await text(app, "delete-result"), `✅ ${SMALL} file(s) moved to Trash`);
    assert.equal(readdirSync(join(app.home, ".local/share/Trash/files")).length, SMALL);
    assert.deepEqual(
      readdirSync(shoot).filter((name) => name.startsWith("b")),
      [],
      "every rejected file left the folder",
    );
    // The main loop never stood still for long while the files went.
    assert.ok(probe.longestPing < Math.max(500, took / 4), `round trip ${probe.longestPing} ms`);
  });

  it("deletes 2,000 files permanently off the window's thread", async () => {
    const folder = tempFolder("velmora-delete-many-");
    const files = [];
    for (let i = 0; i < SMALL; i++) {
      files.push(join(folder, smallName(i)));
      writeFileSync(files.at(-1), "x");
    }
    await app.driver.executeScript(
      `window.__events = 0;
       window.addEventListener("velmora-progress", (e) => {
         if (e.detail.operation === "many") window.__events += 1;
       });`,
    );
    await watch(app, { textId: "nothing" });
    const started = Date.now();
    const answer = await app.invoke("delete_permanent", {
      files,
      confirm: true,
      operation: "many",
    });
    const took = Date.now() - started;
    const probe = await watched(app);
    const events = await app.driver.executeScript("return window.__events");
    console.log(
      `permanent delete of ${SMALL} files in ${took} ms: longest main-loop round trip ` +
        `${probe.longestPing} ms over ${probe.pings.length}, longest frame gap ` +
        `${probe.longestFrame} ms; ${events} progress events`,
    );
    assert.ok(answer.ok, answer.error);
    assert.equal(answer.value.succeeded, SMALL);
    assert.equal(answer.value.cancelled, false);
    assert.deepEqual(readdirSync(folder), []);
    assert.ok(events >= 2, `${events} progress events`);
    assert.ok(probe.longestPing < Math.max(500, took / 4), `round trip ${probe.longestPing} ms`);
  });
});
