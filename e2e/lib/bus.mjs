// A D-Bus session bus of a test's own: an app started on it finds no other instance, and a
// second launch on it finds the first (the single-instance route, as on a desktop).
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";

/** Starts a private session bus; resolves { address, stop }. */
export async function privateBus() {
  const daemon = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  const address = await new Promise((resolve, reject) => {
    daemon.once("error", reject);
    daemon.once("exit", (code) => reject(new Error(`dbus-daemon exited with ${code}`)));
    createInterface({ input: daemon.stdout }).once("line", (line) => resolve(line.trim()));
  });
  return { address, stop: () => daemon.kill() };
}
