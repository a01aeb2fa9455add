// Paths given when the app is launched: a folder opens straight into the workspace, photo files
// open as a session of those photos, a path that cannot be opened shows a notice, and a second
// launch hands its paths to the window already running (through the real D-Bus activation of
// the single instance, on a bus of this test's own).
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { launchApp, tempFolder, velmoraBinary, withApp } from "../lib/app.mjs";
import { privateBus } from "../lib/bus.mjs";
import { shown, text } from "../lib/page.mjs";
import { png } from "../lib/shoot.mjs";
import { exitOf } from "../lib/wait.mjs";

/** A folder holding `names` as small PNGs of different widths. */
function photoFolder(names) {
  const folder = tempFolder("velmora-open-");
  names.forEach((name, i) => writeFileSync(join(folder, name), png(40 + i, 30)));
  return folder;
}

const counter = (app) => text(app, "progress-counter");

/** Waits until the workspace shows a session of `count` photos, the first one current. */
const sessionOf = (app, count) =>
  app.waitFor(
    `return document.querySelector('[data-testid="progress-counter"]')?.textContent === arguments[0]`,
    { timeout: 30000 },
    `1 / ${count}`,
  );

/** Waits until some image of the page is drawn from the preview of the file at `path`. */
const showsFile = (app, path) =>
  app.waitFor(
    `return [...document.images].some((img) => {
       const url = new URL(img.src);
       return url.protocol === "preview:" && decodeURIComponent(url.pathname) === arguments[0];
     })`,
    { timeout: 30000 },
    path,
  );

describe("paths given at launch", () => {
  let shoot;
  let other;
  before(() => {
    shoot = photoFolder(["a.png", "b.png", "c.png"]);
    other = photoFolder(["x.png", "y.png", "z.png", "w.png"]);
  });

  it("a folder opens straight into the workspace", async () => {
    await withApp(
      async (app) => {
        await sessionOf(app, 3);
        await showsFile(app, join(shoot, "a.png"));
        await app.screenshot("opening-folder-argument");
      },
      { args: [shoot] },
    );
  });

  it("two files open as a session of those photos, with their paths", async () => {
    await withApp(
      async (app) => {
        await sessionOf(app, 2);
        // Sorted by name as any session is; each drawn from its own path.
        await showsFile(app, join(shoot, "b.png"));
        const listed = await app.driver.executeScript(
          `return document.querySelector('[data-testid="photo-list"]').textContent`,
        );
        assert.match(listed, /b\.png/);
        assert.match(listed, /c\.png/);
        assert.doesNotMatch(listed, /a\.png/);
      },
      { args: [join(shoot, "c.png"), join(shoot, "b.png")] },
    );
  });

  it("a path that cannot be opened shows the notice on the start screen", async () => {
    const missing = join(shoot, "missing.png");
    const notes = join(tempFolder("velmora-open-"), "notes.txt");
    writeFileSync(notes, "not a photo");
    await withApp(
      async (app) => {
        await shown(app, "open-notices", { timeout: 30000 });
        assert.equal((await text(app, "start-screen")) !== null, true);
        const lines = await app.driver.executeScript(
          `return [...document.querySelectorAll('[data-testid="open-notice"]')].map((n) => n.textContent)`,
        );
        assert.deepEqual(lines, [
          `Cannot open ${missing}: No such file or directory (os error 2)`,
          `Cannot open ${notes}: not a photo (JPEG, PNG, TIFF, WebP, HEIC or RAW)`,
        ]);
        await app.screenshot("opening-bad-path");
      },
      { args: [missing, notes] },
    );
  });

  it("an empty folder shows why nothing opened", async () => {
    const empty = tempFolder("velmora-open-empty-");
    mkdirSync(join(empty, "sub"));
    await withApp(
      async (app) => {
        await shown(app, "open-notices", { timeout: 30000 });
        assert.equal(await text(app, "open-notice"), `No photos in ${empty} or its sub-folders`);
      },
      { args: [empty] },
    );
  });

  describe("a second launch", () => {
    let bus;
    let app;
    let env;
    before(async () => {
      bus = await privateBus();
      const home = tempFolder("velmora-home-");
      env = {
        DBUS_SESSION_BUS_ADDRESS: bus.address,
        VELMORA_SINGLE_INSTANCE: "1",
        HOME: home,
        XDG_CONFIG_HOME: join(home, ".config"),
        XDG_DATA_HOME: join(home, ".local/share"),
        XDG_CACHE_HOME: join(home, ".cache"),
      };
      app = await launchApp({ env, home, args: [shoot] });
      await sessionOf(app, 3);
    });
    after(async () => {
      await app?.close();
      bus?.stop();
    });

    /** Launches the app as a user would, on the same bus; resolves its exit code. */
    function launchAgain(args) {
      const child = spawn(velmoraBinary, args, {
        env: { ...process.env, ...env },
        stdio: ["ignore", "ignore", "pipe"],
      });
      let errors = "";
      child.stderr.on("data", (chunk) => (errors += chunk));
      return exitOf(child, { timeout: 20000 }).then((code) => ({ code, errors }));
    }

    it("without a path only raises the window, which keeps its session", async () => {
      const { code, errors } = await launchAgain([]);
      assert.equal(code, 0, errors);
      assert.equal(await counter(app), "1 / 3");
      await showsFile(app, join(shoot, "a.png"));
    });

    it("with another folder switches the running window to it", async () => {
      const { code, errors } = await launchAgain([other]);
      assert.equal(code, 0, errors);
      await sessionOf(app, 4);
      await showsFile(app, join(other, "w.png"));
      await app.screenshot("opening-second-launch");
    });

    it("with a bad path shows the notice and keeps the session", async () => {
      const missing = join(other, "gone");
      const { code } = await launchAgain([missing]);
      assert.equal(code, 0);
      await shown(app, "open-notices");
      assert.equal(
        await text(app, "open-notice"),
        `Cannot open ${missing}: No such file or directory (os error 2)`,
      );
      assert.equal(await counter(app), "1 / 4");
    });
  });
});
