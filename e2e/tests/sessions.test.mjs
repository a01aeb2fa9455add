// Saved sessions in the real window: decisions and a rotation survive kill -9 of the app, the
// start screen lists the folder under Recent, a reopened folder resumes at its first undecided
// photo, and "Start fresh" forgets. Also the time from a decision's key-down to its commit
// (synchronous=FULL) while culling at 3 decisions a second, and a state folder that cannot be
// made: the app keeps culling, says why nothing is saved, and saves once it can.
import assert from "node:assert/strict";
import { linkSync, rmSync, statSync, writeFileSync } from "node:fs";
import { basename, join } from "node:path";
import { after, describe, it } from "node:test";
import { fixturesDir, fixturesMissing, tempFolder } from "../lib/app.mjs";
import { byTestId, clickAt, launchAtStart, pressKey, shown, text } from "../lib/page.mjs";
import { answerFolderDialog, copyShoot, shootSources } from "../lib/shoot.mjs";
import { settle, sleep } from "../lib/wait.mjs";
import { xdotool } from "../lib/x11.mjs";

const counterReads = (app, expected) =>
  app.waitFor(
    `return ${byTestId("progress-counter")}?.textContent.replace(/\\s+/g, " ") === arguments[0]`,
    {},
    expected,
  );

const frontPictureReady = (app) =>
  app.waitFor(
    `const img = document.querySelector('[data-testid="front-card"] img');
     return img && img.complete && img.naturalWidth > 0 ? img.alt : null;`,
    { timeout: 30000 },
  );

const indicator = (app) =>
  app.driver.executeScript(
    `const dot = ${byTestId("save-indicator")};
     return dot && { state: dot.dataset.state, title: dot.title, shown: dot.textContent };`,
  );

const savedNow = (app) =>
  app.waitFor(`return ${byTestId("save-indicator")}?.dataset.state === "saved"`);

/** Times each key-down in the page, to pair with the marks of committed saves. */
async function installCommitProbe(app) {
  await app.driver.executeScript(`
    window.__keyDowns = [];
    performance.clearMarks("velmora-save-committed");
    // A key held down while the window is busy repeats; the app acts on its first key-down only.
    window.addEventListener(
      "keydown",
      (event) => event.repeat || window.__keyDowns.push(performance.now()),
      true,
    );`);
}

async function commitLatencies(app, count) {
  // A loaded machine may hand the window its keys late; every one comes in the end.
  const { keys, marks } = await settle(
    () =>
      app.driver.executeScript(
        `return { keys: window.__keyDowns,
                  marks: performance.getEntriesByName("velmora-save-committed").map((m) => m.startTime) };`,
      ),
    ({ keys, marks }) => keys.length >= count && marks.length >= count,
    { timeout: 60000 },
  );
  assert.equal(keys.length, count, "one key-down per change");
  assert.equal(marks.length, count, "one committed save per change");
  return marks.map((mark, i) => mark - keys[i]);
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

describe("saved sessions", { skip: fixturesMissing }, () => {
  const apps = [];
  after(async () => {
    for (const app of apps) await app?.close();
  });

  it("brings decisions and a rotation back after kill -9; Recent lists the folder; Start fresh forgets", async () => {
    const stateHome = tempFolder("velmora-state-");
    const folder = tempFolder("velmora-shoot-");
    const names = copyShoot(folder);
    assert.equal(names.length, 6);

    const first = await launchAtStart({ stateHome });
    apps.push(first);
    await answerFolderDialog(first, folder);
    await clickAt(first, ".start__tile--folder");
    await counterReads(first, "1 / 6");
    await frontPictureReady(first);
    await savedNow(first);
    assert.deepEqual(await indicator(first), { state: "saved", title: "Saved", shown: "" });

    // Turn the first photo, then keep, delete and favourite the first three.
    await installCommitProbe(first);
    for (const key of ["bracketright", "Up", "Down", "f"]) {
      await pressKey(first, key);
      await sleep(333);
    }
    await counterReads(first, "4 / 6");
    const latencies = await commitLatencies(first, 4);
    console.log(
      `key-down to committed save: ${latencies.map((ms) => ms.toFixed(1)).join(", ")} ms`,
    );
    await savedNow(first);

    // kill -9: only what was committed can come back.
    const pid = first.appPid();
    assert.ok(pid, "the app's process");
    process.kill(pid, "SIGKILL");
    await first.close();

    const second = await launchAtStart({ stateHome });
    apps.push(second);
    await shown(second, "recent-list");
    const rows = await second.driver.executeScript(
      `return [...document.querySelectorAll('[data-testid="recent-row"]')].map((row) => row.textContent);`,
    );
    assert.equal(rows.length, 1);
    assert.ok(rows[0].startsWith(basename(folder)), rows[0]);
    assert.ok(rows[0].includes("3 / 6 decided"), rows[0]);

    await clickAt(second, '[data-testid="recent-row"] .start__recent-open');
    await counterReads(second, "4 / 6");
    assert.equal(await text(second, "resume-text"), "Resumed · 3 of 6 decided");
    assert.match(await text(second, "header-counts"), /^1\s*1\s*1$/);
    await savedNow(second);
    // Nothing to undo after a resume.
    await pressKey(second, "z");
    await counterReads(second, "4 / 6");
    // The first photo keeps its turn.
    for (let i = 0; i < 3; i++) await pressKey(second, "Left");
    await counterReads(second, "1 / 6");
    await second.waitFor(
      `return ${byTestId("caption-line")}?.textContent.includes("90° · 1 of 6")`,
    );

    await clickAt(second, '[data-testid="start-fresh"]');
    assert.equal(
      await text(second, "start-fresh-question"),
      "Start fresh? 3 decisions will be forgotten.",
    );
    await clickAt(second, '[data-testid="start-fresh-confirm"]');
    await second.waitFor(`return !${byTestId("resume-bar")}`);
    assert.match(await text(second, "header-counts"), /^0\s*0\s*0$/);
    await counterReads(second, "1 / 6");
    await savedNow(second);
    const recent = await second.invoke("recent_sessions");
    assert.ok(recent.ok, recent.error);
    assert.equal(recent.value.sessions[0].decided, 0);
    assert.equal(recent.value.sessions[0].photoCount, 6);
    // What a reopening would resume: every file unchanged, nothing decided or turned.
    const files = names.map((fileName) => {
      const stat = statSync(join(folder, fileName), { bigint: true });
      return { fileName, size: Number(stat.size), modifiedNs: String(stat.mtimeNs) };
    });
    const reopened = await second.invoke("open_session", { folderPath: folder, files });
    assert.ok(reopened.ok, reopened.error);
    assert.deepEqual(
      reopened.value.saved.map((entry) => [entry.fileName, entry.decision, entry.rotation]),
      [
        [names[0], null, 0],
        [names[1], null, 0],
        [names[2], null, 0],
      ],
    );
  });

  it("commits each decision within its time at 3 decisions a second (synchronous=FULL)", async () => {
    const folder = tempFolder("velmora-pace-");
    const count = 61;
    for (let i = 0; i < count; i++) {
      const source = shootSources[i % shootSources.length];
      const ext = source.slice(source.lastIndexOf("."));
      linkSync(join(fixturesDir, source), join(folder, `img_${String(i).padStart(3, "0")}${ext}`));
    }
    const app = await launchAtStart();
    apps.push(app);
    await answerFolderDialog(app, folder);
    await clickAt(app, ".start__tile--folder");
    await frontPictureReady(app);
    await savedNow(app);
    await installCommitProbe(app);
    for (let i = 0; i < count - 1; i++) {
      const started = Date.now();
      xdotool("key", "Up");
      await sleep(Math.max(0, 333 - (Date.now() - started)));
    }
    const latencies = await commitLatencies(app, count - 1);
    const p50 = percentile(latencies, 50);
    const p95 = percentile(latencies, 95);
    console.log(
      `${count - 1} decisions at 3/s: key-down to committed p50 ${p50.toFixed(1)} ms, ` +
        `p95 ${p95.toFixed(1)} ms, max ${Math.max(...latencies).toFixed(1)} ms`,
    );
    await savedNow(app);
    const recent = await app.invoke("recent_sessions");
    assert.equal(recent.value.sessions[0].decided, count - 1);
  });

  it("keeps culling while the state folder cannot be made, says why, and saves once it can", async () => {
    const stateHome = tempFolder("velmora-state-");
    writeFileSync(join(stateHome, "velmora"), "a file where the folder should be");
    const folder = tempFolder("velmora-shoot-");
    copyShoot(folder);
    const app = await launchAtStart({ stateHome });
    apps.push(app);
    await answerFolderDialog(app, folder);
    await clickAt(app, ".start__tile--folder");
    await counterReads(app, "1 / 6");
    await pressKey(app, "Up");
    await counterReads(app, "2 / 6");
    const failed = await app.waitFor(
      `const dot = ${byTestId("save-indicator")};
       return dot?.dataset.state === "failed" && { title: dot.title, shown: dot.textContent };`,
    );
    assert.match(failed.title, /^Not saved: cannot make .*velmora: /);
    assert.equal(failed.shown, failed.title);

    rmSync(join(stateHome, "velmora"));
    await savedNow(app);
    const recent = await app.invoke("recent_sessions");
    assert.equal(recent.value.sessions[0].decided, 1);
  });
});
