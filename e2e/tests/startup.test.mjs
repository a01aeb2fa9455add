// The window as the X server sees it: the colour of its first frames and its size hints.
// The app is started directly here (not through WebDriver), as a user starts it.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { once } from "node:events";
import { describe, it } from "node:test";
import { tempFolder, velmoraBinary } from "../lib/app.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function run(program, args) {
  try {
    return execFileSync(program, args, {
      encoding: "buffer",
      maxBuffer: 64 * 1024 * 1024,
      stdio: ["ignore", "pipe", "ignore"],
    });
  } catch {
    return null;
  }
}

/** The pixel at (x, y) of an XWD dump (32 bits per pixel), as "#RRGGBB". */
function pixelOf(xwd, x, y) {
  const field = (i) => xwd.readUInt32BE(i * 4);
  const headerSize = field(0);
  const bitsPerPixel = field(11);
  const bytesPerLine = field(12);
  const colormapEntries = field(19);
  const byteOrder = field(7);
  if (bitsPerPixel !== 32) throw new Error(`unexpected ${bitsPerPixel} bits per pixel`);
  const offset = headerSize + colormapEntries * 12 + y * bytesPerLine + x * 4;
  const value = byteOrder === 0 ? xwd.readUInt32LE(offset) : xwd.readUInt32BE(offset);
  return `#${(value & 0xffffff).toString(16).toUpperCase().padStart(6, "0")}`;
}

async function stop(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = once(child, "exit");
  child.kill();
  await exited;
}

async function startVelmora() {
  const home = tempFolder("velmora-start-");
  const child = spawn(velmoraBinary, [], {
    env: { ...process.env, HOME: home, XDG_DATA_HOME: `${home}/.local/share`, NO_AT_BRIDGE: "1" },
    stdio: "ignore",
  });
  const deadline = Date.now() + 40000;
  while (Date.now() < deadline) {
    const found = run("xdotool", ["search", "--onlyvisible", "--name", "^Velmora$"]);
    const id = found?.toString().trim().split("\n").pop();
    if (id) return { child, id };
    await sleep(10);
  }
  child.kill();
  throw new Error("the Velmora window did not appear");
}

describe("window at start-up", () => {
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
      const painted = corners.slice(corners.findIndex((colour) => colour !== "#000000"));
      assert.ok(painted.length > 5, `too few painted frames: ${corners.join(" ")}`);
      assert.equal(painted[0], "#0D0D0F");
      assert.ok(!corners.includes("#FFFFFF"), `a white frame: ${corners.join(" ")}`);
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
      assert.match(icon, /_NET_WM_ICON\(CARDINAL\) = /, "the window has no icon");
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
        const [code] = await Promise.race([exited, sleep(5000).then(() => ["still running"])]);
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
