import { describe, expect, it } from "vitest";
import { deleteStep, startingDelete, type DeleteEvent, type DeleteFlow } from "./deleteFlow";
import { DELETE_FAILED } from "./reviewLogic";

const result = { succeeded: 2, failed: 0, results: [] };
const through = (...events: DeleteEvent[]): DeleteFlow => events.reduce(deleteStep, startingDelete);

describe("delete flow", () => {
  it("asks, runs in the mode chosen at the time, and keeps that mode for the outcome", () => {
    const running = through(
      { type: "choose", mode: "permanent" },
      { type: "ask" },
      { type: "run" },
    );
    expect(running).toMatchObject({ phase: "running", runningMode: "permanent", error: null });
    const done = [
      { type: "choose", mode: "trash" } as const,
      { type: "finished", result } as const,
    ].reduce(deleteStep, running);
    expect(done).toMatchObject({ phase: "done", mode: "trash", runningMode: "permanent", result });
  });

  it("goes back to the start with the failure text, cleared by the next run", () => {
    const failed = through({ type: "ask" }, { type: "run" }, { type: "failed" });
    expect(failed).toMatchObject({ phase: "idle", error: DELETE_FAILED });
    const full = through(
      { type: "ask" },
      { type: "run" },
      { type: "failed", error: new Error("No space left on device (os error 28)") },
    );
    expect(full).toMatchObject({ phase: "idle", error: "No space left on device (os error 28)" });
    expect(
      through(
        { type: "ask" },
        { type: "run" },
        { type: "failed" },
        { type: "ask" },
        { type: "run" },
      ),
    ).toMatchObject({ phase: "running", error: null });
  });

  it("cancels a question, and ignores steps out of their phase", () => {
    expect(through({ type: "ask" }, { type: "cancel" }).phase).toBe("idle");
    expect(through({ type: "run" })).toBe(startingDelete);
    expect(through({ type: "finished", result })).toBe(startingDelete);
    const asked = through({ type: "ask" });
    expect(deleteStep(asked, { type: "ask" })).toBe(asked);
  });

  it("keeps the backend's reports and a stop request only while running", () => {
    const progress = { done: 3, total: 10, bytesDone: 0, bytesTotal: 0 };
    const running = through({ type: "ask" }, { type: "run", files: 10 });
    expect(running).toMatchObject({ sent: 10, progress: null, stopping: false });
    const reported = [{ type: "progress", progress } as const, { type: "stop" } as const].reduce(
      deleteStep,
      running,
    );
    expect(reported).toMatchObject({ progress, stopping: true });
    const done = deleteStep(reported, { type: "finished", result });
    expect(deleteStep(done, { type: "progress", progress })).toBe(done);
    expect(deleteStep(done, { type: "stop" })).toBe(done);
    // A new run starts without the last one's report.
    const again = through({ type: "ask" }, { type: "run", files: 2 });
    expect(again).toMatchObject({ sent: 2, progress: null, stopping: false });
  });
});
