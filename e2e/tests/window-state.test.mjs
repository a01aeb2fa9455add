// The window comes back at the size and maximised state it had when last used, kept in
// $XDG_CONFIG_HOME/velmora/window.ini. The app is started directly, as a user starts it, on a
// session bus of this test's own.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { tempFolder, velmoraBinary } from "../lib/app.mjs";
import { privateBus } from "../lib/bus.mjs";
import { exitOf, waitUntil } from "../lib/wait.mjs";
import { run, xdotool } from "../lib/x11.mjs";

describe("window state between runs", () => {
  let bus;
  before(async () => {
    bus = await privateBus();
  });
  after(() => bus?.stop());

  /** Starts the app with `home`, as a user does; resolves { child, id } once its window shows. */
  async function launch(home) {
    const child = spawn(velmoraBinary, [], {
      env: {
        ...process.env,
        DBUS_SESSION_BUS_ADDRESS: bus.address,
        HOME: home,
        XDG_CONFIG_HOME: join(home, ".config"),
        XDG_DATA_HOME: join(home, ".local/share"),
        NO_AT_BRIDGE: "1",
      },
      stdio: ["ignore", "ignore", "pipe"],
    });
    let stderr = "";
    child.stderr.on("data", (chunk) => (stderr = (stderr + chunk).slice(-2000)));
    const id = await waitUntil(() => windowOf(child) ?? (child.exitCode !== null || null), {
      timeout: 40000,
      what: "the Velmora window",
    }).catch(() => null);
    if (typeof id !== "string") {
      child.kill();
      throw new Error(
        `no Velmora window (exit code ${child.exitCode}); its standard error:\n${stderr}`,
      );
    }
    return { child, id };
  }

  /** Starts the app with `home`; runs `use({ child, id })`; quits with Ctrl+Q whatever happens. */
  async function withVelmora(home, use) {
    let started;
    try {
      started = await launch(home);
    } catch (error) {
      // Now and then a launch on a display and bus of its own ends before its window shows
      // (once in several CI runs, never here); what it said is printed, and a second launch
      // must show the window.
      console.log(`# first launch: ${error.message}`);
      started = await launch(home);
    }
    const { child, id } = started;
    try {
      return await use({ child, id });
    } finally {
      // Quit as a user does, so that what the app does on quitting is part of the test.
      const exited = exitOf(child, { timeout: 20000 });
      const id = windowOf(child);
      if (id) {
        run("xdotool", ["windowfocus", "--sync", id]);
        run("xdotool", ["key", "--window", id, "ctrl+q"]);
      }
      if ((await exited) === "still running") {
        child.kill();
        throw new Error("the app did not quit on Ctrl+Q");
      }
    }
  }

  /** The app's main window, or null while it has none. */
  function windowOf(child) {
    const found = run("xdotool", [
      "search",
      "--onlyvisible",
      "--pid",
      String(child.pid),
      "--name",
      "^Velmora$",
    ]);
    return found?.toString().trim().split("\n")[0] || null;
  }

  const sizeOf = (id) => {
    const geometry = xdotool("getwindowgeometry", id);
    const [, width, height] = /Geometry: (\d+)x(\d+)/.exec(geometry);
    return [Number(width), Number(height)];
  };
  const stateFile = (home) => join(home, ".config/velmora/window.ini");

  it("starts at the default size, and keeps a size it was given", async () => {
    const home = tempFolder("velmora-window-");
    await withVelmora(home, async ({ id }) => {
      assert.deepEqual(sizeOf(id), [1280, 820]);
    });
    // Closing without a change does not make the window grow or shrink at the next start.
    await withVelmora(home, async ({ id }) => {
      assert.deepEqual(sizeOf(id), [1280, 820]);
      xdotool("windowsize", id, 1000, 700);
      await waitUntil(
        () =>
          existsSync(stateFile(home)) && /width=1000\n/.test(readFileSync(stateFile(home), "utf8")),
        {
          what: "the new size to be saved",
        },
      );
      assert.equal(
        readFileSync(stateFile(home), "utf8"),
        "[window]\nwidth=1000\nheight=700\nmaximized=false\n",
      );
    });
    // A size given just before quitting is kept too: quitting writes what is still due.
    await withVelmora(home, async ({ id }) => {
      assert.deepEqual(sizeOf(id), [1000, 700]);
      xdotool("windowsize", id, 1100, 720);
    });
    await withVelmora(home, async ({ id }) => {
      assert.deepEqual(sizeOf(id), [1100, 720]);
    });
  });

  it("asks to be maximised when it was maximised, and ignores a damaged file", async () => {
    const home = tempFolder("velmora-window-");
    mkdirSync(join(home, ".config/velmora"), { recursive: true });
    writeFileSync(stateFile(home), "[window]\nwidth=1100\nheight=750\nmaximized=true\n");
    await withVelmora(home, async ({ id }) => {
      // Without a window manager the request stays a hint on the window, which is what is read.
      const state = run("xprop", ["-id", id, "_NET_WM_STATE"])?.toString() ?? "";
      assert.match(state, /_NET_WM_STATE_MAXIMIZED_VERT/);
      assert.match(state, /_NET_WM_STATE_MAXIMIZED_HORZ/);
      assert.deepEqual(sizeOf(id), [1100, 750]);
    });
    writeFileSync(stateFile(home), "\u0000\u00ff not a window state");
    await withVelmora(home, async ({ id }) => {
      assert.deepEqual(sizeOf(id), [1280, 820]);
      const state = run("xprop", ["-id", id, "_NET_WM_STATE"])?.toString() ?? "";
      assert.doesNotMatch(state, /MAXIMIZED/);
    });
  });
});
