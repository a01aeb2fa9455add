// The window as the X server sees it: the colour of its first frames and its size hints.
// The app is started directly here (not through WebDriver), as a user starts it.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";
import { tempFolder, velmoraBinary } from "../lib/app.mjs";
import { exitOf, settle, sleep, waitUntil } from "../lib/wait.mjs";
import { dumpWindow, pixelOf, run, stillWindow, velmoraWindow, xdotool } from "../lib/x11.mjs";

async function stop(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = exitOf(child, { timeout: 60000 });
  child.kill();
  await exited;
}

async function startVelmora(home = tempFolder("velmora-start-")) {
  const child = spawn(velmoraBinary, [], {
    env: {
      ...process.env,
      HOME: home,
      XDG_DATA_HOME: `${home}/.local/share`,
      NO_AT_BRIDGE: "1",
    },
    stdio: "ignore",
  });
  try {
    return { child, id: await velmoraWindow() };
  } catch (error) {
    child.kill();
    throw new Error(`${error.message} (exit code ${child.exitCode})`);
  }
}

/** Starts the app, runs `use({ child, id })`, and stops the app whatever happens. */
async function withVelmora(use, home) {
  const started = await startVelmora(home);
  try {
    return await use(started);
  } finally {
    await stop(started.child);
  }
}

/**
 * Presses the keys that close window `id`. xdotool then fails to send their release to the
 * window that has gone, so its status says nothing; the app's exit tells.
 */
function quitWith(id, keys) {
  run("xdotool", ["key", "--window", id, keys]);
}

/** The colour of the window's top-left corner (20, 20). */
const cornerOf = async () => pixelOf(dumpWindow(await velmoraWindow()), 20, 20);

// The settings gear of the start screen, in window coordinates.
const gear = [1248, 32];

/**
 * Waits until the page has drawn its start screen: the gear shows against the page's
 * background. Until then the window shows only its background (or nothing).
 */
function startScreenDrawn(id) {
  return waitUntil(
    () => {
      const dump = dumpWindow(id);
      if (!dump) return false;
      const background = pixelOf(dump, 20, 20);
      for (let y = gear[1] - 12; y <= gear[1] + 12; y++) {
        for (let x = gear[0] - 12; x <= gear[0] + 12; x++) {
          if (pixelOf(dump, x, y) !== background) return true;
        }
      }
      return false;
    },
    { timeout: 30000, what: "the start screen to be drawn" },
  );
}

/** Whether a file of the page's local storage under `dataHome` holds "light" for `key`. */
function storedLight(dataHome, key) {
  // WebKit keeps the key as UTF-8 text and the value as UTF-16.
  const holds = (entry) => {
    try {
      const bytes = readFileSync(join(entry.parentPath ?? entry.path, entry.name));
      return bytes.includes(key) && bytes.includes(Buffer.from("light", "utf16le"));
    } catch {
      return false; // a journal that came and went
    }
  };
  return readdirSync(dataHome, { recursive: true, withFileTypes: true }).some(
    (entry) => entry.isFile() && holds(entry),
  );
}

describe("window at start-up", () => {
  it("keeps the theme chosen in settings across a restart of the app", async () => {
    // Started directly (not through WebDriver, whose sessions keep no page storage), driven
    // with the pointer like a user: the gear, then the theme switch; quit; start again.
    const home = tempFolder("velmora-theme-");
    // Clicks until the corner pixel leaves `colour` (the page reacted), then waits until the
    // window is still (the panel has slid in, the theme has faded over).
    const clickUntilChanged = async (x, y, colour) => {
      for (let attempt = 0; attempt < 10; attempt++) {
        const id = await velmoraWindow();
        xdotool("mousemove", "--window", id, x, y, "click", 1);
        const corner = await settle(cornerOf, (now) => now !== colour, {
          timeout: 2000,
          interval: 100,
        });
        if (corner !== colour) {
          await stillWindow(id);
          return cornerOf();
        }
      }
      throw new Error(`nothing changed after clicking at ${x}, ${y}`);
    };
    await withVelmora(async ({ child, id }) => {
      await startScreenDrawn(id);
      assert.equal(await cornerOf(), "#0D0D0F");
      const underScrim = await clickUntilChanged(...gear, "#0D0D0F");
      await clickUntilChanged(1225, 152, underScrim);
      // The page keeps the theme in its local storage; quit once that has reached the disk.
      await waitUntil(() => storedLight(join(home, ".local/share"), "velmora-theme"), {
        what: "the light theme to be stored",
      });
      const exited = exitOf(child);
      xdotool("windowfocus", "--sync", id);
      quitWith(id, "ctrl+q");
      await exited;
    }, home);
    await withVelmora(async ({ id }) => {
      await startScreenDrawn(id);
      assert.equal(await cornerOf(), "#F4F4F8");
    }, home);
  });

  it("paints #0D0D0F from its first frame, never the web view's default white", async () => {
    await withVelmora(async ({ id }) => {
      // The corner is sampled for 3 s, as fast as the window can be read.
      const corners = [];
      const until = Date.now() + 3000;
      while (Date.now() < until) {
        const dump = dumpWindow(id);
        if (dump) corners.push(pixelOf(dump, 20, 20));
        await sleep(20);
      }
      // Before GTK's first paint the X server shows an unpainted (black) window.
      const painted = corners.slice(corners.findIndex((colour) => colour !== "#000000"));
      assert.ok(painted.length > 5, `too few painted frames: ${corners.join(" ")}`);
      assert.equal(painted[0], "#0D0D0F");
      assert.ok(!corners.includes("#FFFFFF"), `a white frame: ${corners.join(" ")}`);
      assert.equal(corners.at(-1), "#0D0D0F");
    });
  });

  it("opens at 1280 x 820 and cannot be made smaller than 900 x 600", async () => {
    await withVelmora(async ({ id }) => {
      const info = run("xwininfo", ["-id", id]).toString();
      assert.match(info, /Width: 1280/);
      assert.match(info, /Height: 820/);
      // GTK sets the hints and the icon as it maps the window; read them once they are there.
      const property = (name) => run("xprop", ["-id", id, name])?.toString() ?? "";
      const hints = await settle(
        () => property("WM_NORMAL_HINTS"),
        (text) => text.includes("minimum size"),
        { timeout: 5000 },
      );
      assert.match(hints, /program specified minimum size: 900 by 600/);
      assert.doesNotMatch(hints, /maximum size/);
      const icon = await settle(
        () => property("_NET_WM_ICON"),
        (text) => text.includes(" = "),
        { timeout: 5000 },
      );
      assert.match(icon, /_NET_WM_ICON\(CARDINAL\) = /, "the window has no icon");
    });
  });

  for (const keys of ["ctrl+q", "ctrl+w"]) {
    it(`quits on ${keys}`, async () => {
      await withVelmora(async ({ child, id }) => {
        await startScreenDrawn(id);
        const exited = exitOf(child);
        xdotool("windowfocus", "--sync", id);
        quitWith(id, keys);
        assert.equal(await exited, 0);
      });
    });
  }

  it("exits with a failure status and one line on standard error without a display", () => {
    let failure;
    try {
      execFileSync(velmoraBinary, [], {
        env: { PATH: process.env.PATH, HOME: tempFolder() },
        stdio: ["ignore", "pipe", "pipe"],
      });
    } catch (error) {
      failure = error;
    }
    assert.ok(failure, "the app started without a display");
    assert.notEqual(failure.status, 0);
    const lines = failure.stderr.toString().trim().split("\n");
    assert.equal(lines.length, 1, failure.stderr.toString());
    assert.match(lines[0], /^fatal error: /);
  });
});
