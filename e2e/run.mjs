// Runs every end-to-end test file against the real app under a private Xvfb display.
import { spawn, spawnSync } from "node:child_process";
import { existsSync, readdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
// `--without <part>` leaves out the files whose names contain it; the other arguments pick files.
const args = process.argv.slice(2);
const without = args.flatMap((arg, i) => (args[i - 1] === "--without" ? [arg] : []));
const only = args.filter((arg, i) => arg !== "--without" && args[i - 1] !== "--without");
const files = readdirSync(join(here, "tests"))
  .filter((name) => name.endsWith(".test.mjs"))
  .filter((name) => only.length === 0 || only.some((part) => name.includes(part)))
  .filter((name) => !without.some((part) => name.includes(part)))
  .sort()
  .map((name) => join(here, "tests", name));

function startXvfb() {
  for (let display = 91; display < 140; display++) {
    if (existsSync(`/tmp/.X11-unix/X${display}`) || existsSync(`/tmp/.X${display}-lock`)) continue;
    const server = spawn(
      "Xvfb",
      // A key the tests press is never held long enough to repeat, however busy the machine.
      [`:${display}`, "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-ardelay", "60000"],
      {
        stdio: "ignore",
      },
    );
    const deadline = Date.now() + 10000;
    while (Date.now() < deadline) {
      if (existsSync(`/tmp/.X11-unix/X${display}`)) return { server, display };
      if (server.exitCode !== null) break;
      spawnSync("sleep", ["0.1"]);
    }
    server.kill();
  }
  throw new Error("could not start Xvfb");
}

const { server, display } = startXvfb();
const env = { ...process.env, DISPLAY: `:${display}`, NO_AT_BRIDGE: "1", GTK_A11Y: "none" };
delete env.WAYLAND_DISPLAY;
const dbus = spawnSync("dbus-launch", ["--sh-syntax"], { env, encoding: "utf8" });
for (const [, key, value] of (dbus.stdout ?? "").matchAll(/^(\w+)='?([^';\n]*)'?;/gm))
  env[key] = value;

const result = spawnSync(
  process.execPath,
  [
    "--test",
    "--test-concurrency=1",
    "--test-force-exit",
    // VELMORA_E2E_NAME runs only the cases whose names match it (a regular expression).
    ...(process.env.VELMORA_E2E_NAME
      ? [`--test-name-pattern=${process.env.VELMORA_E2E_NAME}`]
      : []),
    ...files,
  ],
  { env, stdio: "inherit" },
);
if (env.DBUS_SESSION_BUS_PID) {
  try {
    process.kill(Number(env.DBUS_SESSION_BUS_PID));
  } catch {
    // already gone
  }
}
server.kill();
process.exit(result.status ?? 1);
