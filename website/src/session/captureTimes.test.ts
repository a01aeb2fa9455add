import { describe, expect, it } from "vitest";
import type { CaptureTime, Invoke } from "../bridge/commands";
import { FakeSessionStore } from "../bridge/fakeBridge";
import { captureChunk, captureTimeFiles, readCaptureTimes } from "./captureTimes";
import { buildPhotos } from "./photos";
import type { IntakeItem } from "./types";

const listed = (name: string, modifiedNs: string | undefined = "1000"): IntakeItem => ({
  name,
  type: "",
  size: 0,
  path: `/shoot/${name}`,
  listedSize: 2000,
  modifiedNs,
});
const chosen = (name: string): IntakeItem => ({ name, type: "image/jpeg", size: 10 });

function names(count: number): string[] {
  return Array.from({ length: count }, (_, i) => `IMG_${String(i).padStart(5, "0")}.JPG`);
}

/** The fake store behind an invoke; each call is recorded with the file count it carried. */
function backend(store = new FakeSessionStore(), fail: (call: number) => boolean = () => false) {
  const calls: number[] = [];
  const invoke = (async (name: string, args: Record<string, unknown>) => {
    calls.push((args.files as unknown[]).length);
    if (fail(calls.length)) throw new Error("bridge gone");
    return store.answer(name, args);
  }) as unknown as Invoke;
  return { store, calls, invoke };
}

describe("captureTimeFiles", () => {
  it("sends listed files with their size and modification time, and leaves out the others", () => {
    const photos = buildPhotos([
      listed("a.jpg", "17"),
      chosen("b.jpg"),
      { ...listed("c.jpg"), modifiedNs: undefined },
    ]);
    expect(captureTimeFiles(photos)).toEqual([
      { path: "/shoot/a.jpg", size: 2000, modifiedNs: "17" },
    ]);
  });
});

describe("readCaptureTimes", () => {
  it("asks in chunks of 250, one call after the other, and delivers every time", async () => {
    const { store, calls, invoke } = backend();
    const photos = buildPhotos(names(601).map((name) => listed(name)));
    store.fileTimes.set("/shoot/IMG_00600.JPG", {
      captureMs: 42,
      captureText: "1970:01:01 00:00:00",
    });
    const delivered: CaptureTime[][] = [];
    await readCaptureTimes({
      invoke,
      folderPath: "/shoot",
      photos,
      deliver: (times) => delivered.push(times),
      stillWanted: () => true,
    });
    expect(captureChunk).toBe(250);
    expect(calls).toEqual([250, 250, 101]);
    expect(delivered.flat()).toHaveLength(601);
    expect(delivered.flat().at(-1)).toEqual({
      path: "/shoot/IMG_00600.JPG",
      captureMs: 42,
      captureText: "1970:01:01 00:00:00",
    });
  });

  it("holds the times back between deliveries when asked to, and hands the rest over at the end", async () => {
    const { calls, invoke } = backend();
    const photos = buildPhotos(names(1100).map((name) => listed(name)));
    let clock = 0;
    const delivered: number[] = [];
    // Each chunk takes 400 ms.
    const slowInvoke = ((...args: Parameters<typeof invoke>) => {
      clock += 400;
      return invoke(...args);
    }) as typeof invoke;
    await readCaptureTimes({
      invoke: slowInvoke,
      folderPath: "/shoot",
      photos,
      deliver: (times) => delivered.push(times.length),
      stillWanted: () => true,
      deliverEveryMs: 1000,
      now: () => clock,
    });
    expect(calls).toEqual([250, 250, 250, 250, 100]);
    expect(delivered).toEqual([750, 350]);
  });

  it("stops asking once the session was replaced", async () => {
    const { calls, invoke } = backend();
    const photos = buildPhotos(names(900).map((name) => listed(name)));
    let chunks = 0;
    await readCaptureTimes({
      invoke,
      folderPath: "/shoot",
      photos,
      deliver: () => (chunks += 1),
      stillWanted: () => chunks < 2,
    });
    expect(calls).toEqual([250, 250]);
  });

  it("goes on past a chunk whose call failed", async () => {
    const { calls, invoke } = backend(new FakeSessionStore(), (call) => call === 1);
    const photos = buildPhotos(names(300).map((name) => listed(name)));
    const delivered: CaptureTime[][] = [];
    await readCaptureTimes({
      invoke,
      folderPath: "/shoot",
      photos,
      deliver: (times) => delivered.push(times),
      stillWanted: () => true,
    });
    expect(calls).toEqual([250, 50]);
    expect(delivered.map((times) => times.length)).toEqual([50]);
  });
});

describe("FakeSessionStore", () => {
  it("reads each file once per folder and answers from the store after; without a folder keeps none", async () => {
    const store = new FakeSessionStore();
    const files = [{ path: "/shoot/a.jpg", size: 1, modifiedNs: "5" }];
    const ask = (folderPath: string | null, list = files) =>
      store.answer("read_capture_times", { folderPath, files: list });
    expect(await ask("/shoot")).toMatchObject({ read: 1, cached: 0 });
    expect(await ask("/shoot")).toMatchObject({ read: 0, cached: 1 });
    expect(await ask("/shoot", [{ ...files[0]!, modifiedNs: "6" }])).toMatchObject({
      read: 1,
      cached: 0,
    });
    expect(await ask(null)).toMatchObject({ read: 1, cached: 0 });
    expect(await ask(null)).toMatchObject({ read: 1, cached: 0 });
    const tooMany = Array.from({ length: 1001 }, (_, i) => ({ ...files[0]!, path: `/p/${i}` }));
    await expect(ask("/shoot", tooMany)).rejects.toThrow();
  });

  it("keeps a view of up to 64 KiB and refuses a larger one", async () => {
    const store = new FakeSessionStore();
    const save = (view: string) =>
      store.answer("save_session_view", { folderPath: "/shoot", view });
    expect(await save("x".repeat(64 * 1024))).toEqual({ saved: true, pending: 0, error: null });
    expect(await save("x".repeat(64 * 1024 + 1))).toMatchObject({ saved: false });
    expect(store.views.get("/shoot")).toHaveLength(64 * 1024);
  });
});
