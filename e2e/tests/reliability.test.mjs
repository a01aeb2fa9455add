// Files that are not regular files, met through the real window: a FIFO never holds up the
// window's thread, a worker or a picture, and a character device is never read without end.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { launchApp, tempFolder } from "../lib/app.mjs";
import { settle } from "../lib/wait.mjs";

// Well above a prompt answer (a few ms), well below a call that waits for a writer for ever.
const PROMPT_MS = 2000;

/**
 * Runs the given [command, args] calls at the same time in the page; resolves each one's
 * outcome ({ok, value} or {ok: false, error}) with the milliseconds it took.
 */
const CALL_TOGETHER = `
  const [calls, done] = arguments;
  Promise.all(calls.map(([name, args]) => {
    const start = performance.now();
    return window.__velmoraInvoke(name, args).then(
      (value) => ({ ok: true, value, ms: performance.now() - start }),
      (error) => ({ ok: false, error: String(error && error.message), ms: performance.now() - start }));
  })).then(done);`;

/** The app's own process (not the driver's nor a web process): `velmora` with our HOME. */
function appPid(home) {
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const comm = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      const environ = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
      if (comm === "velmora" && environ.includes(`HOME=${home}`)) return pid;
    } catch {
      // gone, or not ours to read
    }
  }
  return null;
}

/** A process's peak resident memory in MiB. */
function peakMiB(pid) {
  const hwm = /VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
  return hwm ? Number(hwm[1]) / 1024 : NaN;
}

/** The error text of a command's outcome: a rejection or an error record. */
function errorOf(outcome) {
  return outcome.ok ? outcome.value?.error : outcome.error;
}

describe("files that are not regular files", () => {
  let app;
  let folder;
  let fifoJpg;
  let fifoNef;

  before(async () => {
    folder = tempFolder("velmora-reliability-");
    fifoJpg = join(folder, "f.jpg");
    fifoNef = join(folder, "f.nef");
    execFileSync("mkfifo", [fifoJpg, fifoNef]);
    app = await launchApp();
    await app.waitFor("return !!document.querySelector('[data-testid=app-root]')");
  });

  after(async () => {
    await app?.close();
  });

  const together = (calls) => app.driver.executeAsyncScript(CALL_TOGETHER, calls);

  it("answers reads, decodes and exports of a FIFO at once, with an error", async () => {
    const calls = [
      ["read_file_slice", { filePath: fifoJpg }],
      ["decode_raw_path", { filePath: fifoJpg }],
      ["decode_raw_path", { filePath: fifoNef }],
      ["decode_raw_path", { filePath: fifoNef }],
      [
        "export_to_folder",
        { sourcePaths: [fifoJpg, fifoNef], targetFolder: folder, folderName: "Out" },
      ],
    ];
    const outcomes = await together(calls);
    outcomes.forEach((outcome, i) => {
      const what = `${calls[i][0]} ${JSON.stringify(outcome)}`;
      assert.ok(outcome.ms < PROMPT_MS, `${what} took ${Math.round(outcome.ms)} ms`);
    });
    const [slice, direct, raw, , exported] = outcomes;
    assert.equal(errorOf(slice), "Not a regular file");
    assert.equal(slice.value?.data ?? null, null);
    assert.equal(errorOf(direct), "Not a regular file");
    assert.equal(direct.value.jpeg, null);
    assert.equal(errorOf(raw), "Not a regular file");
    assert.equal(raw.value.jpeg, null);
    assert.equal(exported.value.succeeded, 0);
    assert.equal(exported.value.failed, 2);
    assert.ok(
      exported.value.results.every((r) => !r.success && r.error),
      JSON.stringify(exported),
    );
    assert.deepEqual(readdirSync(join(folder, "Out")), [], "nothing written for a FIFO");

    // The workers are free: a real photo still decodes at once.
    const photo = join(folder, "photo.jpg");
    writeFileSync(photo, Buffer.from([0xff, 0xd8, 0xff, 0xd9]));
    const [after] = await together([["decode_raw_path", { filePath: photo }]]);
    assert.ok(after.ok && after.value.jpeg === "/9j/2Q==", JSON.stringify(after));
    assert.ok(after.ms < PROMPT_MS, `a decode after the FIFOs took ${Math.round(after.ms)} ms`);
  });

  it("keeps the window answering while a picture names a FIFO", async () => {
    await app.driver.executeScript(
      `const img = document.createElement("img");
       img.id = "fifo-picture";
       img.dataset.state = "loading";
       img.onload = () => { img.dataset.state = "loaded"; };
       img.onerror = () => { img.dataset.state = "error"; };
       img.src = arguments[0];
       document.body.appendChild(img);`,
      `asset://localhost${fifoJpg}`,
    );
    for (let i = 0; i < 5; i++) {
      const [version] = await together([["get_app_version", {}]]);
      assert.ok(version.ok, JSON.stringify(version));
      assert.ok(version.ms < 1000, `get_app_version took ${Math.round(version.ms)} ms`);
    }
    const state = await settle(
      () =>
        app.driver.executeScript(`return document.getElementById("fifo-picture").dataset.state;`),
      (value) => value !== "loading",
      { timeout: 5000 },
    );
    assert.equal(state, "error", "the FIFO is refused, not waited on");
    const [version] = await together([["get_app_version", {}]]);
    assert.ok(version.ok && version.ms < 1000, JSON.stringify(version));
  });

  it("refuses a character device, also behind a RAW name, without reading it", async () => {
    const pid = appPid(app.home);
    assert.ok(pid, "the app's process is found");
    const peakBefore = peakMiB(pid);
    const link = join(folder, "x.nef");
    symlinkSync("/dev/zero", link);
    const outcomes = await together([
      ["decode_raw_path", { filePath: "/dev/zero" }],
      ["decode_raw_path", { filePath: link }],
      ["read_file_slice", { filePath: "/dev/zero" }],
    ]);
    for (const outcome of outcomes) {
      assert.equal(errorOf(outcome), "Not a regular file", JSON.stringify(outcome));
      assert.ok(outcome.ms < PROMPT_MS, `took ${Math.round(outcome.ms)} ms`);
    }
    assert.equal(outcomes[0].value.source, "direct");
    assert.equal(outcomes[1].value.source, "error");
    const grown = peakMiB(pid) - peakBefore;
    assert.ok(grown < 64, `the app's peak memory grew by ${Math.round(grown)} MiB`);
  });
});
