import { describe, expect, it } from "vitest";
import { sequenceOf } from "../session/sequence";
import type { Photo } from "../session/types";
import { bytesToBase64 } from "../bridge/base64";
import type { Invoke } from "../bridge/commands";
import {
  HeadReadAhead,
  readOrientation,
  rotationForOrientation,
  type Rotation,
} from "./orientation";

// A minimal little-endian TIFF whose first IFD holds only the Orientation tag.
function tiffWithOrientation(value: number): Uint8Array<ArrayBuffer> {
  const b = new Uint8Array(26);
  const v = new DataView(b.buffer);
  b.set([0x49, 0x49, 42, 0]);
  v.setUint32(4, 8, true);
  v.setUint16(8, 1, true);
  v.setUint16(10, 0x0112, true);
  v.setUint16(12, 3, true);
  v.setUint32(14, 1, true);
  v.setUint16(18, value, true);
  v.setUint32(22, 0, true);
  return b;
}

function rawPhoto(extra: Partial<Photo> = {}): Photo {
  return {
    file: { name: "a.nef", type: "", size: 0 },
    filePath: "/p/a.nef",
    fileSize: 1,
    url: null,
    isRaw: true,
    decision: null,
    loading: false,
    error: null,
    thumbUrl: null,
    ...extra,
  };
}

function target(current = () => true) {
  const seen: { rotation: Rotation | null; oriented: number | null } = {
    rotation: null,
    oriented: null,
  };
  return {
    seen,
    isCurrent: current,
    setRotation: (r: Rotation) => void (seen.rotation = r),
    setOrientedIndex: (i: number) => void (seen.oriented = i),
  };
}

/** A bridge that answers each command by name and records the calls; others are refused. */
const commands =
  (answers: Record<string, () => Promise<unknown>>, calls: unknown[] = []): Invoke =>
  (name, args?) => {
    calls.push({ name, args });
    const answer = answers[name];
    return (answer ? answer() : Promise.reject(new Error(`unexpected ${name}`))) as never;
  };

/** The backend's reading of a TIFF-structured file. */
const told = (orientation: number | null) => async () => ({
  orientation,
  known: true,
  error: null,
});
/** The backend's answer for a kind of file it does not read. */
const unknownKind = async () => ({ orientation: null, known: false, error: null });

describe("orientation", () => {
  it.each([
    [1, 0],
    [3, 180],
    [6, 90],
    [8, 270],
    [2, 0],
    [5, 0],
    [7, 0],
    [undefined, 0],
  ])("EXIF orientation %s turns by %s°", (value, rotation) => {
    expect(rotationForOrientation(value)).toBe(rotation);
  });

  it("asks the backend for a folder file's orientation: 6 turns by 90°", async () => {
    const calls: unknown[] = [];
    const t = target();
    await readOrientation(rawPhoto(), 4, commands({ read_orientation: told(6) }, calls), t);
    expect(calls).toEqual([{ name: "read_orientation", args: { filePath: "/p/a.nef" } }]);
    expect(t.seen).toEqual({ rotation: 90, oriented: 4 });
  });

  it("reads 65536 bytes through read_file_slice for a kind of file the backend leaves to the page", async () => {
    const calls: unknown[] = [];
    const t = target();
    const data = bytesToBase64(tiffWithOrientation(6));
    await readOrientation(
      rawPhoto(),
      4,
      commands(
        { read_orientation: unknownKind, read_file_slice: async () => ({ data, error: null }) },
        calls,
      ),
      t,
    );
    expect(calls).toEqual([
      { name: "read_orientation", args: { filePath: "/p/a.nef" } },
      { name: "read_file_slice", args: { filePath: "/p/a.nef", byteLength: 65536 } },
    ]);
    expect(t.seen).toEqual({ rotation: 90, oriented: 4 });
  });

  it("reads chosen files from their content; orientation 2 stays unturned", async () => {
    const content = new Blob([tiffWithOrientation(2)]);
    const t = target();
    const photo = rawPhoto({
      filePath: null,
      file: { name: "a.dng", type: "", size: 26, content },
    });
    await readOrientation(photo, 0, commands({}), t);
    expect(t.seen).toEqual({ rotation: null, oriented: 0 });
  });

  it.each([
    ["the orientation call fails", { read_orientation: () => Promise.reject(new Error("gone")) }],
    [
      "the backend cannot read the file",
      {
        read_orientation: async () => ({
          orientation: null,
          known: false,
          error: "No such file (os error 2)",
        }),
      },
    ],
    ["the file has no orientation", { read_orientation: told(null) }],
    [
      "the slice call fails",
      { read_orientation: unknownKind, read_file_slice: () => Promise.reject(new Error("gone")) },
    ],
    [
      "the slice carries an error",
      {
        read_orientation: unknownKind,
        read_file_slice: async () => ({ data: null, error: "No such file (os error 2)" }),
      },
    ],
    [
      "the head is not a TIFF",
      {
        read_orientation: unknownKind,
        read_file_slice: async () => ({ data: btoa("hello"), error: null }),
      },
    ],
  ])("shows the photo unturned when %s", async (_label, answers) => {
    const t = target();
    await readOrientation(rawPhoto(), 2, commands(answers), t);
    expect(t.seen).toEqual({ rotation: null, oriented: 2 });
  });

  it("an abandoned reading changes neither rotation nor the oriented position", async () => {
    let current = true;
    const t = target(() => current);
    const reading = readOrientation(
      rawPhoto(),
      1,
      commands({
        read_orientation: async () => {
          current = false;
          return { orientation: 8, known: true, error: null };
        },
      }),
      t,
    );
    await reading;
    expect(t.seen).toEqual({ rotation: null, oriented: null });
  });

  it("never reads a non-RAW photo", async () => {
    const calls: unknown[] = [];
    const t = target();
    await readOrientation(rawPhoto({ isRaw: false }), 0, commands({}, calls), t);
    expect(calls).toEqual([]);
    expect(t.seen).toEqual({ rotation: null, oriented: null });
  });
});

describe("HeadReadAhead", () => {
  const shoot = ["a.nef", "b.nef", "c.jpg", "d.nef", "e.nef"].map((name) =>
    rawPhoto({
      file: { name, type: "", size: 0 },
      filePath: `/p/${name}`,
      isRaw: name.endsWith(".nef"),
    }),
  );
  const readPaths = (calls: unknown[]) =>
    calls.map((c) => (c as { args: { filePath: string } }).args.filePath);

  it("reads ahead the RAW heads at +1 and +2, each handed out once", async () => {
    const calls: unknown[] = [];
    const heads = new HeadReadAhead(commands({ read_orientation: told(6) }, calls));
    heads.readAround(shoot, 0, 1);
    expect(readPaths(calls)).toEqual(["/p/b.nef"]); // c.jpg is not RAW
    heads.readAround(shoot, 0, 1);
    expect(calls).toHaveLength(1); // a repeated pass reads nothing again

    const ahead = heads.take(shoot[1], 1, 1);
    expect(ahead).toBeDefined();
    expect(heads.take(shoot[1], 1, 1)).toBeUndefined();

    // The reading of the photo once current uses the head read ahead, without a new call.
    const t = target();
    await readOrientation(shoot[1], 1, commands({}), t, ahead);
    expect(t.seen).toEqual({ rotation: 90, oriented: 1 });

    // Coming back to b.nef reads it again: nothing is kept once handed out.
    heads.readAround(shoot, 0, 1);
    expect(readPaths(calls)).toEqual(["/p/b.nef", "/p/b.nef"]);
  });

  it("lets go of heads outside −1…+2 and of an older session", () => {
    const calls: unknown[] = [];
    const heads = new HeadReadAhead(commands({ read_orientation: told(6) }, calls));
    heads.readAround(shoot, 2, 1);
    expect(readPaths(calls)).toEqual(["/p/d.nef", "/p/e.nef"]);
    heads.readAround(shoot, 4, 1); // d.nef (3) stays within −1, e.nef (4) is current
    expect(heads.take(shoot[3], 3, 1)).toBeDefined();
    heads.readAround(shoot, 0, 1);
    expect(heads.take(shoot[4], 4, 1)).toBeUndefined(); // beyond +2 of position 0
    heads.readAround(shoot, 0, 2); // a new session
    expect(heads.take(shoot[1], 1, 1)).toBeUndefined();
    expect(heads.take(shoot[1], 1, 2)).toBeDefined();
  });

  it("reads ahead the next photos shown, and lets go of those the filter took away", () => {
    const calls: unknown[] = [];
    const heads = new HeadReadAhead(commands({ read_orientation: told(6) }, calls));
    // Shown: e.nef, b.nef, a.nef, d.nef.
    const shown = sequenceOf([4, 1, 0, 3], shoot.length);
    heads.readAround(shoot, 4, 1, shown);
    expect(readPaths(calls)).toEqual(["/p/b.nef", "/p/a.nef"]);
    heads.readAround(shoot, 4, 1, sequenceOf([4, 3], shoot.length));
    expect(readPaths(calls)).toEqual(["/p/b.nef", "/p/a.nef", "/p/d.nef"]);
    expect(heads.take(shoot[1], 1, 1)).toBeUndefined();
    expect(heads.take(shoot[3], 3, 1)).toBeDefined();
  });

  it("tells a reading that has come in at once, until it is handed out or let go", async () => {
    let answer: (value: unknown) => void = () => undefined;
    const pending = () => new Promise((resolve) => (answer = resolve));
    const heads = new HeadReadAhead(commands({ read_orientation: pending }));
    heads.readAround(shoot, 0, 1);
    expect(heads.known(shoot[1], 1, 1)).toBeUndefined(); // still being read
    answer({ orientation: 8, known: true, error: null });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(heads.known(shoot[1], 1, 1)).toEqual({ orientation: 8 });
    // Known readings are kept while the photo is near the current one, for every render.
    heads.readAround(shoot, 1, 1);
    expect(heads.known(shoot[1], 1, 1)).toEqual({ orientation: 8 });
    expect(heads.known(shoot[1], 1, 2)).toBeUndefined(); // another session
    heads.readAround(shoot, 3, 1); // position 1 is now beyond −1
    expect(heads.known(shoot[1], 1, 1)).toBeUndefined();

    heads.readAround(shoot, 0, 1);
    answer({ orientation: 3, known: true, error: null });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(heads.known(shoot[1], 1, 1)).toEqual({ orientation: 3 });
    expect(heads.take(shoot[1], 1, 1)).toBeDefined();
    expect(heads.known(shoot[1], 1, 1)).toBeUndefined();
  });

  it("counts a head that cannot be read as none: the photo shows unturned", async () => {
    const unreadable = rawPhoto({
      filePath: null,
      file: {
        name: "b.nef",
        type: "",
        size: 10,
        content: { slice: () => ({ arrayBuffer: () => Promise.reject(new Error("gone")) }) },
      } as unknown as Photo["file"],
    });
    const photos = [rawPhoto(), unreadable];
    const heads = new HeadReadAhead(commands({ read_orientation: told(6) }));
    heads.readAround(photos, 0, 1);
    const ahead = heads.take(unreadable, 1, 1);
    await expect(ahead).resolves.toBeNull();
    const t = target();
    await readOrientation(unreadable, 1, commands({}), t, ahead);
    expect(t.seen).toEqual({ rotation: null, oriented: 1 });
  });
});
