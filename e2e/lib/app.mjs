// Starts the real Velmora window through WebKitWebDriver and drives it with
// selenium-webdriver. Every launch gets its own WebKitWebDriver process, so that the app
// runs with the environment the test asks for (HOME, XDG_DATA_HOME, ...).
import { spawn } from "node:child_process";
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  writeFileSync,
} from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { Builder } from "selenium-webdriver";
import { waitUntil } from "./wait.mjs";
import { dumpWindow, pngOfXwd, velmoraWindow } from "./x11.mjs";

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, "../..");
export const velmoraBinary = process.env.VELMORA_BINARY ?? join(repoRoot, "build/bin/velmora");
export const screenshotDir = join(repoRoot, "e2e/screenshots");
export const fixturesDir = process.env.VELMORA_FIXTURES ?? resolve(repoRoot, "fixtures/raw");
// The camera files are part of the repository: a test that needs them fails, never skips.
if (!existsSync(fixturesDir)) throw new Error(`the camera fixtures are absent (${fixturesDir})`);
export const fixturesMissing = false;
// The app's version, as project() in CMakeLists.txt sets it.
export const appVersion = readFileSync(join(repoRoot, "CMakeLists.txt"), "utf8").match(
  /^project\(velmora VERSION (\S+)/m,
)[1];

function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
    server.on("error", reject);
  });
}

/** The errors WebDriver reports when the page it ran a script in was unloaded or replaced. */
function isNavigationError(error) {
  return error?.name === "NoSuchFrameError" || /unload|navigat/i.test(String(error?.message));
}

function waitForDriver(port, child) {
  return waitUntil(
    async () => {
      if (child.exitCode !== null) {
        throw new Error(`WebKitWebDriver exited with ${child.exitCode}`);
      }
      try {
        return (await fetch(`http://127.0.0.1:${port}/status`)).ok;
      } catch {
        return false; // not listening yet
      }
    },
    { interval: 100, what: "WebKitWebDriver to start" },
  );
}

/** Resolves once the page in `driver` has drawn a frame after everything it was told so far. */
export async function afterNextFrame(driver) {
  await driver.executeAsyncScript(
    "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));",
  );
}

/** A fresh temporary folder (HOME, XDG_DATA_HOME, photo folders...). */
export function tempFolder(prefix = "velmora-e2e-") {
  return mkdtempSync(join(tmpdir(), prefix));
}

/**
 * Launches the app. `env` is added to the app's environment; by default HOME and
 * XDG_DATA_HOME point at a fresh temporary folder so that nothing touches the real ones, and
 * XDG_STATE_HOME (the saved sessions) at a fresh one of its own for every launch, so that no
 * test sees another's sessions: pass the same `stateHome` to a later launch to resume.
 * `args` follow --automation on the app's command line (paths to open).
 * Returns { driver, invoke, waitFor, screenshot, close, home, stateHome, pid }.
 */
export async function launchApp({ env = {}, home, stateHome, args = [] } = {}) {
  const appHome = home ?? tempFolder("velmora-home-");
  const appState = stateHome ?? tempFolder("velmora-state-");
  const port = await freePort();
  const childEnv = {
    ...process.env,
    HOME: appHome,
    XDG_DATA_HOME: join(appHome, ".local/share"),
    XDG_CONFIG_HOME: join(appHome, ".config"),
    XDG_CACHE_HOME: join(appHome, ".cache"),
    XDG_STATE_HOME: appState,
    GTK_A11Y: "none",
    NO_AT_BRIDGE: "1",
    ...env,
  };
  // Its own process group, so that closing ends the driver and the app it started.
  const child = spawn("WebKitWebDriver", [`--port=${port}`], {
    env: childEnv,
    stdio: ["ignore", "ignore", "pipe"],
    detached: true,
  });
  const endAll = () => {
    try {
      process.kill(-child.pid, "SIGTERM");
    } catch {
      // already gone
    }
    // The app inherits the driver's stderr; stop reading it so Node can exit.
    child.stderr.destroy();
  };
  let driverLog = "";
  child.stderr.on("data", (chunk) => {
    driverLog += chunk;
  });
  try {
    await waitForDriver(port, child);
    const driver = await new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({
        browserName: "Velmora",
        "webkitgtk:browserOptions": { binary: velmoraBinary, args: ["--automation", ...args] },
      })
      .build();
    await driver.manage().setTimeouts({ script: 30000 });
    const app = {
      driver,
      home: appHome,
      stateHome: appState,
      /** The app's own process (started by WebKitWebDriver), found by its state folder. */
      appPid() {
        return appProcessOf(appState);
      },
      /** Calls a command through the page's own invoke(); resolves {ok, value} or {ok:false, error}. */
      async invoke(name, args = {}) {
        return driver.executeAsyncScript(
          `const [name, args, done] = arguments;
           window.__velmoraInvoke(name, args).then(
             (value) => done({ ok: true, value }),
             (error) => done({ ok: false, error: String(error && error.message) }));`,
          name,
          args,
        );
      },
      /** Polls `script` (returning a truthy value when ready) until it holds. */
      async waitFor(script, { timeout = 15000, interval = 50 } = {}, ...args) {
        let dropped = null;
        const ask = async () => {
          try {
            return await driver.executeScript(script, ...args);
          } catch (error) {
            // A page that is being replaced drops the script; ask the new one.
            if (!isNavigationError(error)) throw error;
            dropped = error;
            return undefined;
          }
        };
        const cause = () => (dropped ? ` (last dropped by a page change: ${dropped.message})` : "");
        return waitUntil(ask, { timeout, interval, what: () => `${script}${cause()}` });
      },
      async screenshot(name) {
        mkdirSync(screenshotDir, { recursive: true });
        // Let the last change paint before the window is read.
        await afterNextFrame(driver);
        const dump = dumpWindow(await velmoraWindow());
        if (!dump) throw new Error("could not read the window's pixels");
        const file = join(screenshotDir, `${name}.png`);
        writeFileSync(file, pngOfXwd(dump));
        return file;
      },
      async close() {
        try {
          await driver.quit();
        } catch {
          // the app may already be gone
        }
        endAll();
      },
    };
    await app.waitFor("return document.readyState === 'complete'");
    return app;
  } catch (error) {
    endAll();
    throw new Error(`${error.message}\n${driverLog}`);
  }
}

/** The velmora process whose XDG_STATE_HOME is `stateHome`, or null. */
export function appProcessOf(stateHome) {
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const environ = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
      const comm = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      if (comm === "velmora" && environ.includes(`XDG_STATE_HOME=${stateHome}`)) return Number(pid);
    } catch {
      // gone, or not ours to read
    }
  }
  return null;
}

/** Launches the app, runs `use(app)`, and closes the app whatever happens; returns what `use` does. */
export async function withApp(use, options) {
  const app = await launchApp(options);
  try {
    return await use(app);
  } finally {
    await app.close();
  }
}
