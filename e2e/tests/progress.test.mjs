// Long file operations in the real window: an export of 200 files of 5 MB shows its progress
// moving and stops on "Cancel" without leaving a partial file under a final name; a move of
// 2,000 files to a private Trash shows how far it has come; and the window's main loop keeps
// answering while 2,000 files go to the Trash or are deleted for good. Figures are printed.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { deflateSync } from "node:zlib";
import { tempFolder } from "../lib/app.mjs";
import { byTestId, launchAtStart, shown, text } from "../lib/page.mjs";
import { answerFolderDialog } from "../lib/shoot.mjs";
import { pngChunk } from "../lib/x11.mjs";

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

/**
 * Decides every photo in order: the first `stars` as favourites, the rest for deletion. The
 * decisions go straight to the session (keys at this count would take minutes; the culling
 * tests drive the keys).
 */
async function decideAll(app, stars) {
  await app.driver.executeScript(
    `const session = window.__velmoraSession.getState();
     for (let i = 0; i < session.photos.length; i++) {
       window.__velmoraSession.getState().decide(i < arguments[0] ? "star" : "delete");
     }`,
    stars,
  );
}

/**
 * Starts watching the page: every text the element `textId` shows (as it changes), the time
 * between animation frames, and the round trip of a cheap command answered on the window's
 * main loop, sent again 10 ms after each answer. With `cancelAt`, the page presses the
 * `cancelId` button itself once the text's first number reaches it.
 */
async function watch(app, { textId, doneId = null, cancelId = null, cancelAt = Infinity }) {
  await app.driver.executeScript(
    `const [textId, doneId, cancelId, cancelAt] = arguments;
     const start = performance.now();
     const probe = (window.__probe = { texts: [], frames: [], pings: [], running: true, cancelled: false, doneAt: null });
     const seen = () => {
       if (doneId && probe.doneAt === null && document.querySelector('[data-testid="' + doneId + '"]'))
         probe.doneAt = performance.now() - start;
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
         probe.pings.push([sent - start, performance.now() - sent]);
         await new Promise((resolve) => setTimeout(resolve, 10));
       }
     })();`,
    textId,
    doneId,
    cancelId,
    cancelAt === Infinity ? null : cancelAt,
  );
  return Date.now();
}

/**
 * Stops watching and returns what was seen: the texts, the longest gap between frames, the
 * longest round trip (and when it was sent, in ms from the start), when the outcome showed,
 * and the longest stall of the window's main loop since `since` (a Date.now()).
 */
async function watched(app, since) {
  const probe = await app.driver.executeScript(
    `const probe = window.__probe;
     probe.running = false;
     probe.observer.disconnect();
     return { texts: probe.texts, frames: probe.frames, pings: probe.pings,
              cancelledAt: probe.cancelledAt ?? null, doneAt: probe.doneAt };`,
  );
  const worst = probe.pings.reduce((a, b) => (b[1] > a[1] ? b : a), [0, 0]);
  return {
    ...probe,
    longestFrame: Math.round(Math.max(0, ...probe.frames)),
    longestPing: Math.round(worst[1]),
    summary:
      `longest main-loop stall ${stalls(since).stall} ms, of which at most ` +
      `${stalls(since).busy} ms working (shell probe); ` +
      `longest round trip of a command ${Math.round(worst[1])} ms (sent at +${Math.round(worst[0])} ms, ` +
      `outcome shown at +${Math.round(probe.doneAt ?? -1)} ms, ${probe.pings.length} sent); ` +
      `longest frame gap ${Math.round(Math.max(0, ...probe.frames))} ms`,
  };
}

// The shell appends "<wall-clock ms> <stall ms>" here for every stall of its main loop.
const stallLog = join(tempFolder("velmora-stalls-"), "stalls.log");

/**
 * The longest stall of the window's main loop that ended after `since` (a Date.now()), and the
 * most processor time its thread spent in one stall (its own work, not waiting for a core).
 */
function stalls(since) {
  const lines = existsSync(stallLog) ? readFileSync(stallLog, "utf8").split("\n") : [];
  return lines
    .map((line) => line.split(" ").map(Number))
    .filter(([end, stall, busy]) => end >= since && stall >= 0 && busy >= 0)
    .reduce(
      (worst, [, stall, busy]) => ({
        stall: Math.max(worst.stall, stall),
        busy: Math.max(worst.busy, busy),
      }),
      { stall: 0, busy: 0 },
    );
}

const numbersOf = (texts, pattern) => texts.map((shown) => pattern.exec(shown)).filter(Boolean);

describe("long file operations", () => {
  let app;
  let shoot;

  before(async () => {
    shoot = makeShoot();
    app = await launchAtStart({ env: { VELMORA_MAIN_LOOP_LOG: stallLog } });
    await answerFolderDialog(app, shoot);
    await app.driver.executeScript(`document.querySelector(".start__tile--folder").click()`);
    await shown(app, "workspace");
    await app.waitFor(`return ${byTestId("progress-counter")}?.textContent.includes("/ 2200")`);
    await decideAll(app, BIG);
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
    const started = await watch(app, {
      textId: "export-progress-text-star",
      doneId: "export-done-star",
      cancelId: "export-progress-star-cancel",
      cancelAt: 40,
    });
    await app.driver.executeScript(`${byTestId("export-favs")}.click()`);
    await shown(app, "export-done-star", { timeout: 120000 });
    const took = Date.now() - started;
    const probe = await watched(app, started);
    console.log(
      `export of ${BIG} × 5 MB, cancelled at "${probe.cancelledAt}", answered after ${took} ms: ` +
        `${probe.texts.length} texts (${probe.texts.slice(0, 3).join(" | ")} … ${probe.texts.at(-1)}); ` +
        probe.summary,
    );

    // The text moved through the files and the bytes, never back.
    const copying = numbersOf(probe.texts, /^Copying (\d+) of 200(?: · (\d+\.\d) of 1\.0 GB)?$/);
    assert.equal(copying.length, probe.texts.length, probe.texts.join("\n"));
    assert.equal(probe.texts[0], "Copying 1 of 200");
    const files = copying.map((m) => Number(m[1]));
    const gigabytes = copying.filter((m) => m[2] !== undefined).map((m) => Number(m[2]));
    assert.ok(new Set(files).size >= 3, `file counts seen: ${files}`);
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
    const started = await watch(app, { textId: "delete-running", doneId: "delete-result" });
    await app.driver.executeScript(`${byTestId("delete-yes")}.click()`);
    await shown(app, "delete-result", { timeout: 120000 });
    const took = Date.now() - started;
    const probe = await watched(app, started);
    console.log(
      `trash of ${SMALL} files in ${took} ms: ${probe.texts.length} texts ` +
        `(${probe.texts.slice(0, 3).join(" | ")} … ${probe.texts.at(-1)}); ${probe.summary}`,
    );
    const moving = numbersOf(probe.texts, /^Moving (\d+) of 2000 to Trash$/).map((m) =>
      Number(m[1]),
    );
    assert.ok(moving.length >= 2, probe.texts.join("\n"));
    for (let i = 1; i < moving.length; i++) assert.ok(moving[i] > moving[i - 1], moving.join());
    assert.equal(
      await text(app, "delete-result"),
      `✅ ${SMALL.toLocaleString("en-US")} files moved to Trash`,
    );
    assert.equal(readdirSync(join(app.home, ".local/share/Trash/files")).length, SMALL);
    assert.deepEqual(
      readdirSync(shoot).filter((name) => name.startsWith("b")),
      [],
      "every rejected file left the folder",
    );
    // The main loop never stood still for long while the files went.
    assert.ok(stalls(started).busy < 250, probe.summary);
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
    const started = await watch(app, { textId: "nothing" });
    const answer = await app.invoke("delete_permanent", {
      files,
      confirm: true,
      operation: "many",
    });
    const took = Date.now() - started;
    const probe = await watched(app, started);
    const events = await app.driver.executeScript("return window.__events");
    console.log(
      `permanent delete of ${SMALL} files in ${took} ms, ${events} progress events: ${probe.summary}`,
    );
    assert.ok(answer.ok, answer.error);
    assert.equal(answer.value.succeeded, SMALL);
    assert.equal(answer.value.cancelled, false);
    assert.deepEqual(readdirSync(folder), []);
    assert.ok(events >= 2, `${events} progress events`);
    assert.ok(stalls(started).busy < 250, probe.summary);
  });
});
