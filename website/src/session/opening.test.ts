import { describe, expect, it } from "vitest";
import type { Invoke, OpenedSession, SaveStatus } from "../bridge/commands";
import { itemsFromListing } from "../culling/intake";
import { openSavedSession, unsavedSession } from "./opening";
import { buildPhotos } from "./photos";

const ok: SaveStatus = { saved: true, pending: 0, error: null };

function listed(names: string[]) {
  return buildPhotos(
    itemsFromListing(
      names.map((name, i) => ({
        name,
        path: `/card/DCIM/${name}`,
        size: 1000 + i,
        modifiedNs: `17000000001234567${i}`,
      })),
    ),
  );
}

/** A backend that answers `open_session` with `answer` (or fails with it), recording each call. */
function backend(answer: OpenedSession | Error) {
  const calls: { name: string; args: Record<string, unknown> }[] = [];
  const invoke = (async (name: string, args: Record<string, unknown> = {}) => {
    calls.push({ name, args });
    if (answer instanceof Error) throw answer;
    return answer;
  }) as unknown as Invoke;
  return { calls, invoke };
}

const opened = (over: Partial<OpenedSession>): OpenedSession => ({
  folder: "/media/card/DCIM",
  saved: [],
  notice: null,
  status: ok,
  ...over,
});

describe("opening a folder's session", () => {
  it("asks by the folder and the photo count only, and puts the saved state back", async () => {
    const photos = listed(["a.nef", "b.nef", "c.nef"]);
    const { calls, invoke } = backend(
      opened({
        saved: [
          { fileName: "a.nef", decision: "keep", rotation: 90 },
          { fileName: "c.nef", decision: "star", rotation: 0 },
        ],
      }),
    );
    const session = await openSavedSession(invoke, "/card/DCIM", photos);
    expect(calls).toEqual([
      { name: "open_session", args: { folderPath: "/card/DCIM", photoCount: 3 } },
    ]);
    expect(session.photos.map((p) => [p.decision, p.turn ?? 0])).toEqual([
      ["keep", 90],
      [null, 0],
      ["star", 0],
    ]);
    // Saved under the folder's real path, as the backend answered it.
    expect(session).toMatchObject({
      start: 1,
      decided: 2,
      savedFolder: "/media/card/DCIM",
      status: ok,
      notice: null,
    });
  });

  it.each([
    [
      "nothing decided: the first photo",
      [{ fileName: "b.nef", decision: null, rotation: 180 }],
      0,
      0,
    ],
    [
      "every photo decided: past the last",
      [
        { fileName: "a.nef", decision: "delete" },
        { fileName: "b.nef", decision: "keep" },
      ],
      2,
      2,
    ],
  ] as const)("starts with %s", async (_case, saved, start, decided) => {
    const entries = saved.map((entry) => ({ rotation: 0, ...entry }));
    const { invoke } = backend(opened({ saved: entries }));
    const session = await openSavedSession(invoke, "/card/DCIM", listed(["a.nef", "b.nef"]));
    expect([session.start, session.decided]).toEqual([start, decided]);
  });

  it("opens unsaved a folder the session store does not find, with what it said", async () => {
    const photos = listed(["a.nef"]);
    const failing: SaveStatus = { saved: false, pending: 0, error: "read-only" };
    const notice = "The saved sessions were damaged and set aside";
    const { invoke } = backend(opened({ folder: null, status: failing, notice }));
    expect(await openSavedSession(invoke, "/card/DCIM", photos)).toEqual({
      photos,
      start: 0,
      decided: 0,
      savedFolder: null,
      status: failing,
      notice,
    });
  });

  it("opens the folder given, with saving failed for the reason, when the call fails", async () => {
    const photos = listed(["a.nef", "b.nef"]);
    const { invoke } = backend(new Error("Command open_session failed: disk I/O error"));
    expect(await openSavedSession(invoke, "/card/DCIM", photos)).toEqual({
      photos,
      start: 0,
      decided: 0,
      savedFolder: "/card/DCIM",
      status: { saved: false, pending: 0, error: "Command open_session failed: disk I/O error" },
      notice: null,
    });
  });

  it("saves nothing of chosen or dropped files", () => {
    const photos = listed(["a.jpg"]);
    expect(unsavedSession(photos)).toEqual({
      photos,
      start: 0,
      decided: 0,
      savedFolder: null,
      notice: null,
    });
  });
});
