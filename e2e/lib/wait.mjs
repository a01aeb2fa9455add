// Waiting in the tests: on a condition, never for a guessed time. A plain `sleep` is left for
// the places where the time itself is what is tested (the pace of a drag, keys at 3 a second).

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Calls `probe` every `interval` ms until it returns a truthy value, and returns that value.
 * Throws after `timeout` ms, naming `what` it waited for (a text, or a function giving one).
 */
export async function waitUntil(
  probe,
  { timeout = 15000, interval = 50, what = "a condition" } = {},
) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() >= deadline) {
      const named = typeof what === "function" ? what() : what;
      throw new Error(`timed out after ${timeout} ms waiting for: ${named}`);
    }
    await sleep(interval);
  }
}

/**
 * Reads `read()` until `isDone(value)` holds or `timeout` ms pass, and returns the last value
 * read: the caller asserts on it, so a failure says what was there instead.
 */
export async function settle(read, isDone, { timeout = 15000, interval = 50 } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await read();
    if (isDone(value) || Date.now() >= deadline) return value;
    await sleep(interval);
  }
}

/** Resolves with the child's exit code once it exits, or with `otherwise` after `timeout` ms. */
export function exitOf(child, { timeout = 5000, otherwise = "still running" } = {}) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve(child.exitCode);
  return Promise.race([
    new Promise((resolve) => child.once("exit", (code) => resolve(code))),
    sleep(timeout).then(() => otherwise),
  ]);
}
