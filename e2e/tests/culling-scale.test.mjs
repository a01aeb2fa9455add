// The culling workspace at the scale of real shoots, measured in the real window with
// timestamps taken inside the page. Figures are printed for the record; the bars of the
// product are asserted. The run takes minutes and needs a quiet machine, so it runs only
// with VELMORA_SCALE=1; VELMORA_SCALE_LONG=1 adds the memory run over 2,000 RAW photos
// (VELMORA_SCALE_MEMORY_PHOTOS=10000 makes it a run over 10,000).
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { linkSync, readdirSync, rmSync, statSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { fixturesDir, tempFolder } from "../lib/app.mjs";
import { byTestId, clickAt, launchAtStart, shown, text } from "../lib/page.mjs";
import { webProcessMemoryMiB } from "../lib/processes.mjs";
import { answerFolderDialog } from "../lib/shoot.mjs";
import { settle, sleep } from "../lib/wait.mjs";
import { xdotool } from "../lib/x11.mjs";

// The bars hold on a quiet machine; a shared, loaded test machine may widen them.
const slack = Number(process.env.VELMORA_SCALE_SLACK ?? 1);

// RAW fixtures that every decoding route handles, linked under new names (no extra space),
// with both CR3 files (every current Canon mirrorless body writes CR3).
const rawSources = [
  "Nikon_D500_DSC8695.dng",
  "LG_LG-H815_sample_1mp.dng",
  "preview-only/Sony_SLT-A55V_ARW.ARW",
  "preview-only/Canon_EOS-1Ds-Mark-III_CR2.CR2",
  "preview-only/Canon_EOS-R6_Canon-R6-pruned.CR3",
  "preview-only/Nikon_D7100_NEF.NEF",
  "Canon_EOS-Kiss-X4_colorchart.dng",
  "preview-only/Canon_EOS-R6_canon-r6.cr3",
];

// VELMORA_SCALE_SMALL=1 uses only files whose embedded previews are small, to tell the
// page's own cost from the cost of decoding 24-megapixel previews.
const smallPreviewSources = [
  "Nikon_D500_DSC8695.dng",
  "LG_LG-H815_sample_1mp.dng",
  "preview-only/Canon_EOS-1Ds-Mark-III_CR2.CR2",
];

function shootSources() {
  return process.env.VELMORA_SCALE_SMALL ? smallPreviewSources : rawSources;
}

// The shoots made by this file, removed when it ends: each holds up to 10,000 hard links to
// the fixtures, and a file takes only so many (65,000 on ext4) over repeated runs.
const shoots = [];

function shootOf(count) {
  const folder = tempFolder("velmora-scale-");
  shoots.push(folder);
  const sources = shootSources();
  for (let i = 0; i < count; i++) {
    const source = sources[i % sources.length];
    const ext = source.slice(source.lastIndexOf("."));
    linkSync(join(fixturesDir, source), join(folder, `img_${String(i).padStart(5, "0")}${ext}`));
  }
  return folder;
}

/**
 * Opens `folder` from the start screen through a stand-in for the folder dialog, which stamps
 * the moment the listing arrives (window.__listedAt), and stamps the first preview painted.
 */
async function openFolder(app, folder) {
  await answerFolderDialog(app, folder);
  await app.driver.executeScript(
    `// The first preview: the front card's picture complete, then the frame after it painted.
     window.__firstPreviewAt = null;
     const poll = () => {
       const img = document.querySelector('[data-testid="front-card"] img');
       if (img && img.complete && img.naturalWidth > 0) {
         img.decode().catch(() => {}).then(() =>
           requestAnimationFrame(() => setTimeout(() => (window.__firstPreviewAt = performance.now()), 0)));
       } else requestAnimationFrame(poll);
     };
     requestAnimationFrame(poll);
     // Where the page's thread was busy until then: every gap of over 20 ms between turns.
     window.__stalls = [];
     let previous = performance.now();
     const turn = () => {
       const now = performance.now();
       if (now - previous > 20) window.__stalls.push([previous, now - previous]);
       previous = now;
       if (!window.__firstPreviewAt) setTimeout(turn, 0);
     };
     setTimeout(turn, 0);`,
  );
  await clickAt(app, ".start__tile--folder");
}

/** Records, for each key-down, when the next photo's picture was complete and painted. */
async function installPaintProbe(app) {
  await app.driver.executeScript(`
    window.__paint = [];
    window.__frames = [];
    // Where each key's time goes: [the app's handling of it (its handler and the render that
    // follows), key-down to the frame that shows the next card, that frame until painted].
    window.__parts = [];
    // A second run in the same page only starts its figures afresh: a second listener would
    // stamp every key twice.
    if (window.__paintProbe) return;
    window.__paintProbe = true;
    let last = performance.now();
    const frame = (t) => { window.__frames.push(t - last); last = t; requestAnimationFrame(frame); };
    requestAnimationFrame(frame);
    // Listeners on the window run in the order they were added, after the app's own; a task
    // queued here runs once the render the app's handler asked for is done.
    window.addEventListener("keydown", () => {
      const t0 = window.__keyDownAt;
      queueMicrotask(() => (window.__parts.at(-1)[0] = performance.now() - t0));
    });
    window.addEventListener("keydown", (event) => {
      const t0 = performance.now();
      window.__keyDownAt = t0;
      window.__parts.push([]);
      const parts = window.__parts.at(-1);
      const before = document.querySelector('[data-testid="front-card"]')?.dataset.filename;
      const check = () => {
        const card = document.querySelector('[data-testid="front-card"]');
        const img = card?.querySelector("img");
        if (card && card.dataset.filename !== before && img && img.complete && img.naturalWidth > 0) {
          // This runs in a frame callback, so the frame being made shows the new card. A task
          // queued now runs once that frame is painted: if the picture was decoded by then, it
          // was painted in that frame. Otherwise the stamp waits for the decode and the frame
          // after it.
          let decoded = false;
          const shownAt = performance.now();
          parts[1] = shownAt - t0;
          const stamp = () => {
            window.__paint.push(performance.now() - t0);
            parts[2] = performance.now() - shownAt;
          };
          const ready = img.decode().catch(() => {}).then(() => (decoded = true));
          setTimeout(() => {
            if (decoded) stamp();
            else ready.then(() => requestAnimationFrame(() => setTimeout(stamp, 0)));
          }, 0);
        } else if (performance.now() - t0 < 5000) requestAnimationFrame(check);
        else window.__paint.push(99999);
      };
      requestAnimationFrame(check);
    }, true);`);
}

/**
 * The latencies grouped by the fixture of the photo each key brings up. The key that brings up
 * the photo two before one without an embedded preview is the one during which dcraw's full
 * decode of that photo runs, which is where the slowest keys fall on a two-core machine.
 */
function latencyBySource(paint) {
  const sources = shootSources();
  const groups = new Map();
  paint.forEach((ms, key) => {
    const shown = sources[(key + 1) % sources.length].split("/").pop();
    if (!groups.has(shown)) groups.set(shown, []);
    groups.get(shown).push(ms);
  });
  return [...groups]
    .map(
      ([name, values]) =>
        `${name}: p50 ${percentile(values, 50).toFixed(0)}, p95 ${percentile(values, 95).toFixed(0)} ms`,
    )
    .join("\n");
}

/**
 * Starts a program that keeps one core busy (as another application on the machine would)
 * and returns a function that stops it.
 */
function busyCore() {
  const spinner = spawn(process.execPath, ["-e", "for (;;) {}"], { stdio: "ignore" });
  return () => spinner.kill("SIGKILL");
}

/**
 * Culls 200 RAW photos by key at 3 a second and returns the key-down to painted latencies,
 * printing them under `label`.
 */
async function cull200(app, label) {
  await newSession(app);
  await openFolder(app, shootOf(201));
  await app.waitFor(`return window.__firstPreviewAt`, { timeout: 30000 });
  await installPaintProbe(app);
  await cullByKeys(app, 200, 3);
  // Every key's stamp comes in at the latest 5 s after it (as 99999 when nothing painted).
  const { paint, frames } = await settle(
    () => app.driver.executeScript(`return { paint: window.__paint, frames: window.__frames };`),
    ({ paint }) => paint.length >= 200,
    { timeout: 6000 },
  );
  const p50 = percentile(paint, 50);
  const p95 = percentile(paint, 95);
  const long = frames.filter((f) => f > 50).length;
  console.log(
    `${label}: sorted ms ${[...paint]
      .sort((a, b) => a - b)
      .map((v) => v.toFixed(0))
      .join(" ")}\n` +
      `${label}: key-down to painted next preview p50 ${p50.toFixed(1)} ms, p95 ${p95.toFixed(1)} ms, ` +
      `max ${Math.max(...paint).toFixed(1)} ms; ${frames.length} frames, ${long} longer than 50 ms; ` +
      `web process memory ${webProcessMemoryMiB(app)} MiB`,
  );
  console.log(latencyBySource(paint));
  const parts = await app.driver.executeScript(`return window.__parts;`);
  const part = (i, name) => {
    const values = parts.map((p) => p[i]).filter((v) => v !== undefined && v !== null);
    if (values.length === 0) return `${name}: none`;
    return `${name} p50 ${percentile(values, 50).toFixed(0)}, p95 ${percentile(values, 95).toFixed(0)} ms`;
  };
  console.log(
    `${label}: ${part(0, "key handled and rendered")}; ${part(1, "key-down to the frame")}; ` +
      `${part(2, "that frame painted")}`,
  );
  return { paint, p95 };
}

/**
 * Scrolls the photo list with the mouse wheel as a user would (`steps` notches, `delay` ms
 * apart) and returns the page's frame intervals meanwhile, in ms.
 */
async function scrollFrames(app, steps, delay) {
  const [x, y] = await app.driver.executeScript(
    `const r = document.querySelector(".ws-list__scroll").getBoundingClientRect();
     window.__scrollFrames = [];
     let last = performance.now();
     const frame = (t) => {
       window.__scrollFrames.push(t - last);
       last = t;
       if (!window.__scrollDone) requestAnimationFrame(frame);
     };
     window.__scrollDone = false;
     requestAnimationFrame(frame);
     return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`,
  );
  xdotool("mousemove", x, y);
  xdotool("click", "--repeat", steps, "--delay", delay, 5);
  return app.driver.executeAsyncScript(
    `const done = arguments[0];
     requestAnimationFrame(() => requestAnimationFrame(() => {
       window.__scrollDone = true;
       done({ frames: window.__scrollFrames.slice(1),
              top: document.querySelector(".ws-list__scroll").scrollTop });
     }));`,
  );
}

async function newSession(app) {
  // A case run on its own starts on the start screen.
  const inWorkspace = await app.driver.executeScript(
    `return document.querySelector(".ws-header__new") !== null;`,
  );
  if (!inWorkspace) return;
  await clickAt(app, ".ws-header__new");
  await shown(app, "start-screen");
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

/** The current photo's position and the count, from the header's counter ("12 / 201"). */
async function position(app) {
  const [current, count] = (await text(app, "progress-counter")).split("/").map(Number);
  return { current, count };
}

/**
 * Keeps `count` photos by key at `perSecond` keys a second (the pace is what is measured),
 * then waits (30 s at most) until the photo after the last one decided is shown with its
 * picture complete.
 */
async function cullByKeys(app, count, perSecond) {
  const start = await position(app);
  for (let i = 0; i < count; i++) {
    const started = Date.now();
    xdotool("key", "Up");
    await sleep(Math.max(0, 1000 / perSecond - (Date.now() - started)));
  }
  // The figures and counts asserted afterwards tell what went wrong, so time running out
  // here is not a failure of its own.
  await settle(
    () =>
      app.driver.executeScript(
        `const img = document.querySelector('[data-testid="front-card"] img');
         return ${byTestId("progress-counter")}.textContent.replace(/\\s+/g, " ") === arguments[0]
           && img && img.complete && img.naturalWidth > 0;`,
        `${start.current + count} / ${start.count}`,
      ),
    Boolean,
    { timeout: 30000 },
  );
}

describe("culling at scale", { skip: !process.env.VELMORA_SCALE }, () => {
  let app;
  before(async () => {
    app = await launchAtStart();
  });
  after(async () => {
    await app?.close();
    for (const folder of shoots.splice(0)) rmSync(folder, { recursive: true, force: true });
  });

  it("opens 10,000 photos: first preview within 500 ms of the listing, list virtualized, scrolled without dropped frames", async () => {
    await openFolder(app, shootOf(10000));
    const figures = await app.waitFor(
      `return window.__firstPreviewAt && { listing: window.__listedAt, first: window.__firstPreviewAt,
         rows: document.querySelectorAll(".ws-row").length,
         counter: document.querySelector('[data-testid="progress-counter"]').textContent };`,
      { timeout: 30000 },
    );
    const delay = figures.first - figures.listing;
    const calls = await app.driver.executeScript(
      `return (window.__velmoraCalls ?? []).filter((c) => c.sent >= window.__listedAt - 5000)
         .slice(0, 12).map((c) => c.cmd + " " + (c.sent - window.__listedAt).toFixed(0) + ".."
           + (c.answered === null ? "-" : (c.answered - window.__listedAt).toFixed(0)));`,
    );
    console.log(`10000 photos: calls around the listing (ms from it): ${calls.join(", ")}`);
    const stalls = await app.driver.executeScript(
      `return window.__stalls.filter(([at]) => at >= window.__listedAt - 100)
         .map(([at, ms]) => (at - window.__listedAt).toFixed(0) + "+" + ms.toFixed(0));`,
    );
    console.log(
      `10000 photos: the page's thread busy (ms from the listing + ms): ${stalls.join(", ")}`,
    );
    console.log(
      `10000 photos: first preview ${delay.toFixed(0)} ms after the listing; ${figures.rows} rows mounted; ` +
        `web process memory ${webProcessMemoryMiB(app)} MiB`,
    );
    // Browsing through the list keeps few rows mounted and the current row in view.
    for (let i = 0; i < 40; i++) xdotool("key", "Right");
    // A loaded machine takes a while over 40 keys; the bars come below.
    await app.waitFor(
      `return document.querySelector(".ws-row--current")?.dataset.position === "40"`,
      { timeout: 60000 },
    );
    // The list scrolls the current row into view; read it once it is there (or time is up).
    const view = await settle(
      () =>
        app.driver.executeScript(`
          const list = document.querySelector(".ws-list__scroll").getBoundingClientRect();
          const row = document.querySelector(".ws-row--current");
          const r = row?.getBoundingClientRect();
          return { rows: document.querySelectorAll(".ws-row").length, position: row?.dataset.position,
                   inView: !!r && r.top >= list.top - 1 && r.bottom <= list.bottom + 1 };`),
      (state) => state.inView,
      { timeout: 5000 },
    );
    // Scrolling the list with the wheel: no frame takes longer than three frame times.
    const { frames, top } = await scrollFrames(app, 60, 25);
    const dropped = frames.filter((f) => f > 50 * slack);
    console.log(
      `10000 photos: list scrolled to ${top}px in ${frames.length} frames, longest ` +
        `${Math.max(...frames).toFixed(1)} ms, ${dropped.length} longer than ${50 * slack} ms`,
    );
    // Every figure is printed before the first bar is held against it.
    assert.equal(figures.counter.replace(/\s+/g, " "), "1 / 10000");
    assert.ok(delay <= 500 * slack, `first preview after ${delay} ms`);
    assert.ok(figures.rows < 60, `${figures.rows} rows mounted`);
    assert.equal(view.position, "40");
    assert.ok(view.inView, "current row scrolled into view");
    assert.ok(view.rows < 60);
    assert.ok(top > 1000, `list scrolled to ${top}px`);
    assert.deepEqual(dropped, []);
  });

  it("reads 10,000 capture times within 5 s while keys work, finds them kept on a second reading, and paints a filter change within 100 ms (p95)", async () => {
    await newSession(app);
    const folder = shootOf(10000);
    await openFolder(app, folder);
    await app.waitFor(`return window.__firstPreviewAt`, { timeout: 30000 });
    await installPaintProbe(app);
    // Keys at 3 a second from the first preview on, while the times are read.
    await cullByKeys(app, 15, 3);
    const chunks = Math.ceil(10000 / 250);
    const reading = await settle(
      () =>
        app.driver.executeScript(
          `const calls = window.__velmoraCalls.filter((c) => c.cmd === "read_capture_times"
             && c.sent >= window.__listedAt);
           return { answered: calls.filter((c) => c.answered !== null).length,
                    first: calls[0]?.sent - window.__listedAt,
                    last: Math.max(...calls.map((c) => c.answered ?? 0)) - window.__listedAt,
                    firstPreview: window.__firstPreviewAt - window.__listedAt,
                    paint: window.__paint, keys: window.__parts.length };`,
        ),
      (now) => now.answered >= chunks,
      { timeout: 30000 },
    );
    const { paint } = reading;
    console.log(
      `10000 RAW capture times: first chunk asked ${reading.first.toFixed(0)} ms after the listing ` +
        `(first preview at ${reading.firstPreview.toFixed(0)} ms), all ${chunks} chunks answered ` +
        `${reading.last.toFixed(0)} ms after it; meanwhile ${paint.length} keys at 3/s: key-down to ` +
        `painted next preview p50 ${percentile(paint, 50).toFixed(0)} ms, ` +
        `p95 ${percentile(paint, 95).toFixed(0)} ms`,
    );
    // The same keys on the same folder once the reading is over: the baseline of the figure above.
    await installPaintProbe(app);
    await cullByKeys(app, 15, 3);
    const { paint: afterReading } = await settle(
      () => app.driver.executeScript(`return { paint: window.__paint };`),
      ({ paint }) => paint.length >= 15,
      { timeout: 6000 },
    );
    console.log(
      `10000 RAW, the same keys after the reading: key-down to painted next preview ` +
        `p50 ${percentile(afterReading, 50).toFixed(0)} ms, ` +
        `p95 ${percentile(afterReading, 95).toFixed(0)} ms`,
    );
    // A second reading of the same files answers from the session database.
    const names = readdirSync(folder).sort().slice(0, 250);
    const again = await app.invoke("read_capture_times", {
      folderPath: folder,
      files: names.map((name) => {
        const stat = statSync(join(folder, name), { bigint: true });
        return {
          path: join(folder, name),
          size: Number(stat.size),
          modifiedNs: String(stat.mtimeNs),
        };
      }),
    });
    assert.ok(again.ok, again.error);
    assert.deepEqual([again.value.read, again.value.cached], [0, 250]);

    // Filter changes over the 10,000 photos: from the click to the frame painted after it.
    const changes = await app.driver.executeAsyncScript(
      `const done = arguments[0];
       const ids = ["filter-keeps", "filter-all", "filter-undecided", "filter-all"];
       const times = [];
       const next = (i) => {
         if (i === 24) return done(times);
         const t0 = performance.now();
         document.querySelector('[data-testid="' + ids[i % ids.length] + '"]').click();
         requestAnimationFrame(() => setTimeout(() => {
           times.push(performance.now() - t0);
           setTimeout(() => next(i + 1), 100);
         }, 0));
       };
       next(0);`,
    );
    console.log(
      `10000 photos: filter change painted p50 ${percentile(changes, 50).toFixed(0)} ms, ` +
        `p95 ${percentile(changes, 95).toFixed(0)} ms, max ${Math.max(...changes).toFixed(0)} ms`,
    );
    assert.ok(reading.last <= 5000 * slack, `capture times after ${reading.last} ms`);
    assert.ok(
      percentile(changes, 95) <= 100 * slack,
      `filter change p95 ${percentile(changes, 95)} ms`,
    );
  });

  it("culls 200 RAW photos at 3 decisions a second: next preview painted within 50 ms (p95)", async () => {
    const { paint, p95 } = await cull200(app, "200 RAW at 3/s");
    assert.equal(paint.length, 200);
    assert.ok(p95 <= 50 * slack, `p95 ${p95} ms`);
  });

  it("culls 200 RAW photos at 3 a second beside a program that keeps one core busy: p95 within 100 ms", async () => {
    const stop = busyCore();
    try {
      const { paint, p95 } = await cull200(app, "200 RAW at 3/s, one core busy");
      assert.equal(paint.length, 200);
      assert.ok(p95 <= 100 * slack, `p95 ${p95} ms`);
    } finally {
      stop();
    }
  });

  it(
    "keeps memory flat over 2,000 RAW photos (and within 1 GiB at 10,000)",
    { skip: !process.env.VELMORA_SCALE_LONG },
    async () => {
      const count = Math.max(2000, Number(process.env.VELMORA_SCALE_MEMORY_PHOTOS ?? 2000));
      await newSession(app);
      await openFolder(app, shootOf(count + 1));
      await app.waitFor(`return window.__firstPreviewAt`, { timeout: 30000 });
      const samples = [];
      for (let block = 0; block < count / 200; block++) {
        await cullByKeys(app, 200, 8);
        samples.push(webProcessMemoryMiB(app));
      }
      console.log(`${count} RAW: web process memory every 200 photos (MiB): ${samples.join(", ")}`);
      // From photo 200 to photo 2,000 it grows by 50 MiB at most.
      const growth = samples[9] - samples[0];
      assert.ok(growth <= 50 * slack, `grew ${growth} MiB from photo 200 to photo 2,000`);
      assert.ok(samples.at(-1) <= 1024, `memory ${samples.at(-1)} MiB at photo ${count}`);
    },
  );
});
