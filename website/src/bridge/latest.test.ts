import { describe, expect, it } from "vitest";
import { createTurns } from "./latest";

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe("latest answer wins", () => {
  it("drops the answer of an earlier turn that arrives after a later one started", async () => {
    const turns = createTurns();
    const seen: string[] = [];
    const first = deferred<string>();
    const second = deferred<string>();
    turns.start().deliver(first.promise, (v) => seen.push(v));
    turns.start().deliver(second.promise, (v) => seen.push(v));
    second.resolve("second");
    first.resolve("first");
    await settle();
    expect(seen).toEqual(["second"]);
  });

  it("hands on failures of the latest turn only, and nothing after dropAll", async () => {
    const turns = createTurns();
    const seen: string[] = [];
    const failing = deferred<string>();
    turns.start().deliver(
      failing.promise,
      () => seen.push("answer"),
      () => seen.push("failed"),
    );
    failing.reject(new Error("x"));
    await settle();
    const late = deferred<string>();
    const turn = turns.start();
    turn.deliver(late.promise, (v) => seen.push(v));
    expect(turn.isLatest()).toBe(true);
    turns.dropAll();
    expect(turn.isLatest()).toBe(false);
    late.resolve("late");
    await settle();
    expect(seen).toEqual(["failed"]);
  });
});
