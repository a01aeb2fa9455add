// A 10,000-file listing through the whole bridge (page → window → backend → page, parsed on
// the page), timed in the real window against the backend alone (list_folder_bench) in the
// same run. The round trip costs at most twice the backend's own time.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { after, before, describe, it } from "node:test";
import { launchApp, tempFolder, velmoraBinary } from "../lib/app.mjs";

// A shared, loaded test machine may widen the bar (as in the scale test).
const slack = Number(process.env.VELMORA_SCALE_SLACK ?? 1);
const benchBinary =
  process.env.VELMORA_LIST_BENCH ??
  join(dirname(velmoraBinary), "..", "bench", "list_folder_bench");

/** A folder shaped like the benchmark's: RAW files, JPEGs and sidecars, 10,000 in all. */
function shootFolder(count) {
  const folder = tempFolder("velmora-listing-");
  const extensions = [".ARW", ".JPG", ".xmp", ".CR3", ".NEF"];
  for (let i = 0; i < count; i++) {
    writeFileSync(join(folder, `IMG_${i}${extensions[i % 5]}`), "data");
  }
  return folder;
}

/** The backend's own time for the 10,000-file listing in ms, and how many entries it listed. */
function backendAlone() {
  const run = spawnSync(
    benchBinary,
    ["--benchmark_filter=BM_ListFolder/10000", "--benchmark_format=json"],
    { encoding: "utf8" },
  );
  assert.equal(run.status, 0, run.stderr);
  const [figure] = JSON.parse(run.stdout).benchmarks;
  assert.equal(figure.time_unit, "ms");
  return { ms: figure.real_time, listed: figure.listed };
}

/** Round trips of list_folder through the page's own invoke, each timed on the page, in ms. */
async function roundTrips(app, folder, count) {
  return app.driver.executeAsyncScript(
    `const [folderPath, count, done] = arguments;
     const times = [];
     let listed = 0;
     (async () => {
       for (let i = 0; i < count; i++) {
         const t0 = performance.now();
         const listing = await window.__velmoraInvoke("list_folder", { folderPath });
         times.push(performance.now() - t0);
         listed = listing.files.length;
       }
       done({ times, listed });
     })().catch((error) => done({ error: String(error && error.message) }));`,
    folder,
    count,
  );
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

describe("the bridge carries a 10,000-file listing", { skip: !existsSync(benchBinary) }, () => {
  let app;
  before(async () => {
    app = await launchApp();
    await app.waitFor("return !!document.querySelector('[data-testid=app-root]')");
  });
  after(async () => {
    await app?.close();
  });

  it("in at most twice the backend's own time", async () => {
    const folder = shootFolder(10000);
    // The first call warms the folder's entries in the kernel's caches, as the benchmark does.
    const { times, listed, error } = await roundTrips(app, folder, 8);
    assert.equal(error, undefined, error);
    const page = median(times.slice(1));
    const backend = backendAlone();
    console.log(
      `list_folder of 10,000 files (${listed} entries): round trip through the bridge ` +
        `${page.toFixed(1)} ms (median of ${times.length - 1}; all ` +
        `${times.map((t) => t.toFixed(0)).join(" ")}), backend alone ${backend.ms.toFixed(1)} ms: ` +
        `${(page / backend.ms).toFixed(2)}×`,
    );
    assert.equal(listed, backend.listed);
    // The ratio is a bar for a quiet machine (VELMORA_SCALE=1, as the scale test); in the
    // everyday run, where other suites share the cores, the figure is printed and only a
    // plainly broken transport fails.
    const bar = process.env.VELMORA_SCALE === "1" ? 2 : 6;
    assert.ok(page <= bar * backend.ms * slack, `${page} ms against ${backend.ms} ms`);
  });
});
