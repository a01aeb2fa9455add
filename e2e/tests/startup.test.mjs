// The window as the X server sees it: the colour of its first frames and its size hints.
// The app is started directly here (not through WebDriver), as a user starts it.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { once } from "node:events";
import { describe, it } from "node:test";
import { tempFolder, velmoraBinary } from "../lib/app.mjs";
import { pixelOf, run, velmoraWindow } from "../lib/x11.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function stop(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = once(child, "exit");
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

describe("window at start-up", () => {
  it("keeps the theme chosen in settings across a restart of the app", async () => {
    // Started directly (not through WebDriver, whose sessions keep no page storage), driven
    // with the pointer like a user: the gear, then the theme switch; quit; start again.
    const home = tempFolder("velmora-theme-");
    const cornerOf = async () =>
      pixelOf(run("xwd", ["-id", await velmoraWindow(), "-silent"]), 20, 20);
    // Clicks until the corner pixel leaves `colour` (the page reacted): the page may still be
    // loading when the window appears.
    const clickUntilChanged = async (x, y, colour) => {
      for (let attempt = 0; attempt < 10; attempt++) {
        run("xdotool", [
          "mousemove",
          "--window",
          await velmoraWindow(),
          `${x}`,
          `${y}`,
          "click",
          "1",
        ]);
        for (let poll = 0; poll < 20; poll++) {
          await sleep(100);
          const corner = await cornerOf();
          if (corner !== colour) return corner;
        }
      }
      throw new Error(`nothing changed after clicking at ${x}, ${y}`);
    };
    const first = await startVelmora(home);
    try {
      await sleep(2000);
      assert.equal(await cornerOf(), "#0D0D0F");
      const underScrim = await clickUntilChanged(1248, 32, "#0D0D0F");
      await sleep(500);
      await clickUntilChanged(1225, 152, underScrim);
      await sleep(1500);
      const exited = once(first.child, "exit");
      const id = await velmoraWindow();
      run("xdotool", ["windowfocus", "--sync", id]);
      run("xdotool", ["key", "--window", id, "ctrl+q"]);
      await Promise.race([exited, sleep(5000)]);
    } finally {
      await stop(first.child);
    }
    const second = await startVelmora(home);
    try {
      await sleep(4000);
      assert.equal(await cornerOf(), "#F4F4F8");
    } finally {
      await stop(second.child);
    }
  });

  it("paints #0D0D0F from its first frame, never the web view's default white", async () => {
    const { child, id } = await startVelmora();
    try {
      const corners = [];
      const until = Date.now() + 3000;
      while (Date.now() < until) {
        const dump = run("xwd", ["-id", id, "-silent"]);
        if (dump) corners.push(pixelOf(dump, 20, 20));
        await sleep(20);
      }
      // Before GTK's first paint the X server shows an unpainted (black) window.
      const painted = corners.slice(
        corners.findIndex((colour) => colour !== "#000000"),
      );
      assert.ok(
        painted.length > 5,
        `too few painted frames: ${corners.join(" ")}`,
      );
      assert.equal(painted[0], "#0D0D0F");
      assert.ok(
        !corners.includes("#FFFFFF"),
        `a white frame: ${corners.join(" ")}`,
      );
      assert.equal(corners.at(-1), "#0D0D0F");
    } finally {
      await stop(child);
    }
  });

  it("opens at 1280 x 820 and cannot be made smaller than 900 x 600", async () => {
    const { child, id } = await startVelmora();
    try {
      await sleep(500);
      const info = run("xwininfo", ["-id", id]).toString();
      assert.match(info, /Width: 1280/);
      assert.match(info, /Height: 820/);
      const hints = run("xprop", ["-id", id, "WM_NORMAL_HINTS"]).toString();
      assert.match(hints, /program specified minimum size: 900 by 600/);
      assert.doesNotMatch(hints, /maximum size/);
      const icon = run("xprop", ["-id", id, "_NET_WM_ICON"]).toString();
      assert.match(
        icon,
        /_NET_WM_ICON\(CARDINAL\) = /,
        "the window has no icon",
      );
    } finally {
      await stop(child);
    }
  });

  for (const keys of ["ctrl+q", "ctrl+w"]) {
    it(`quits on ${keys}`, async () => {
      const { child, id } = await startVelmora();
      try {
        await sleep(1500);
        const exited = once(child, "exit");
        run("xdotool", ["windowfocus", "--sync", id]);
        run("xdotool", ["key", "--window", id, keys]);
        const [code] = await Promise.race([
          exited,
          sleep(5000).then(() => ["still running"]),
        ]);
        assert.equal(code, 0);
      } finally {
        await stop(child);
      }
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
