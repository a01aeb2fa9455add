/// <reference types="node" />
import { readFileSync, openSync, readSync, closeSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { RAW_DIR, fixturesMissing } from "../testing/fixtures";
import {
  buildExif,
  EXIF_HEAD_BYTES,
  loadExif,
  parseWithExifReader,
  withCaptureText,
  withRating,
  type ExifInfo,
} from "./exif";

function head(path: string, length = EXIF_HEAD_BYTES): ArrayBuffer {
  const fd = openSync(path, "r");
  try {
    const buffer = Buffer.alloc(length);
    const n = readSync(fd, buffer, 0, length, 0);
    return buffer.buffer.slice(buffer.byteOffset, buffer.byteOffset + n);
  } finally {
    closeSync(fd);
  }
}

// A little-endian TIFF whose IFD0 points to an Exif IFD; enough for the reader to parse.
type Entry = [tag: number, type: 2 | 3 | 4 | 5 | 10, values: number[] | string];
function tiff(ifd0: Entry[], exif: Entry[]): ArrayBuffer {
  const sizes: Record<number, number> = { 2: 1, 3: 2, 4: 4, 5: 8, 10: 8 };
  const bytes: number[] = [];
  const u16 = (at: number, v: number) => ((bytes[at] = v & 255), (bytes[at + 1] = (v >> 8) & 255));
  const u32 = (at: number, v: number) => {
    for (let k = 0; k < 4; k += 1) bytes[at + k] = (v >>> (8 * k)) & 255;
  };
  const i32 = (at: number, v: number) => u32(at, v >>> 0);
  const ifdSize = (n: number) => 2 + n * 12 + 4;
  const ifd0At = 8;
  const exifAt = ifd0At + ifdSize(ifd0.length + 1);
  let dataAt = exifAt + ifdSize(exif.length);
  for (let i = 0; i < dataAt; i += 1) bytes[i] = 0;
  bytes[0] = 0x49;
  bytes[1] = 0x49;
  u16(2, 42);
  u32(4, ifd0At);
  const writeIfd = (at: number, entries: Entry[]) => {
    const sorted = [...entries].sort((a, b) => a[0] - b[0]);
    u16(at, sorted.length);
    sorted.forEach(([tag, type, values], k) => {
      const e = at + 2 + k * 12;
      const list =
        typeof values === "string" ? [...values, "\0"].map((c) => c.charCodeAt(0)) : values;
      const count = type === 5 || type === 10 ? list.length / 2 : list.length;
      const size = count * sizes[type]!;
      u16(e, tag);
      u16(e + 2, type);
      u32(e + 4, count);
      let target = e + 8;
      if (size > 4) {
        target = dataAt;
        u32(e + 8, dataAt);
        dataAt += size + (size % 2);
      }
      list.forEach((v, j) => {
        if (type === 2) bytes[target + j] = v;
        else if (type === 3) u16(target + 2 * j, v);
        else if (type === 10) i32(target + 4 * j, v);
        else u32(target + 4 * j, v);
      });
    });
    u32(at + 2 + sorted.length * 12, 0);
  };
  writeIfd(ifd0At, [...ifd0, [0x8769, 4, [exifAt]]]);
  writeIfd(exifAt, exif);
  return new Uint8Array(Array.from({ length: dataAt }, (_, i) => bytes[i] ?? 0)).buffer;
}

const EXPOSURE_TIME = 0x829a;
const F_NUMBER = 0x829d;
const ISO_SPEED = 0x8827;
const BIAS = 0x9204;
const FOCAL = 0x920a;
const WHITE_BALANCE = 0xa403;
const PIXEL_X = 0xa002;
const PIXEL_Y = 0xa003;
const MAKE = 0x010f;
const MODEL = 0x0110;

async function exifOf(ifd0: Entry[], exif: Entry[]): Promise<ExifInfo> {
  return buildExif(await parseWithExifReader(tiff(ifd0, exif)), "IMG_0001.ARW");
}

function row(info: ExifInfo, label: string): string | undefined {
  return info.rows.find((r) => r.label === label)?.value;
}

describe.skipIf(fixturesMissing)("EXIF summary from real file heads", () => {
  it("reads a Nikon D500 DNG head", async () => {
    const tags = await parseWithExifReader(head(`${RAW_DIR}/Nikon_D500_DSC8695.dng`));
    expect(buildExif(tags, "DSC8695.dng")).toEqual({
      summary: "1/1600 f/2.8 +2/3 EV @ISO400",
      rows: [
        { label: "Date & Time", value: "2026:07:20 22:20:59" },
        { label: "Camera", value: "NIKON D500" },
        { label: "Lens", value: "24.0-70.0 mm f/2.8" },
        { label: "Lens at", value: "70mm" },
        { label: "WB", value: "Manual" },
        { label: "Exp.Prog.", value: "Manual" },
        { label: "ISO", value: "400" },
        { label: "Filename", value: "DSC8695.dng" },
      ],
    });
  });

  it("reads a Sony ARW head with pixel dimensions and megapixels", async () => {
    const tags = await parseWithExifReader(head(`${RAW_DIR}/preview-only/Sony_SLT-A55V_ARW.ARW`));
    expect(buildExif(tags, "a.ARW")).toEqual({
      summary: "1/100 f/13.0 @ISO100",
      rows: [
        { label: "Date & Time", value: "2017:10:22 11:54:20" },
        { label: "Camera", value: "SLT-A55V" },
        { label: "Lens", value: "DT 18-200mm F3.5-6.3" },
        { label: "Lens at", value: "30mm" },
        { label: "WB", value: "Auto" },
        { label: "Exp.Prog.", value: "Normal program" },
        { label: "ISO", value: "100" },
        { label: "Image Size", value: "4928×3280" },
        { label: "Megapix", value: "16.2 Mpix" },
        { label: "Filename", value: "a.ARW" },
      ],
    });
  });

  it("fails on a container the reader does not know (CRW)", async () => {
    await expect(parseWithExifReader(head(`${RAW_DIR}/Canon_EOS-D30_CRW.CRW`))).rejects.toThrow();
  });
});

describe("EXIF worked examples", () => {
  it("1/250 f/2.8 @ISO400 (no bias shown for 0)", async () => {
    const info = await exifOf(
      [],
      [
        [EXPOSURE_TIME, 5, [1, 250]],
        [F_NUMBER, 5, [28, 10]],
        [BIAS, 10, [0, 1]],
        [ISO_SPEED, 3, [400]],
      ],
    );
    expect(info.summary).toBe("1/250 f/2.8 @ISO400");
  });

  it.each([
    [[2, 3], "+2/3 EV"],
    [[-1, 3], "\u22121/3 EV"],
    [[-1, 1], "\u22121 EV"],
    [[4, 3], "+1 1/3 EV"],
    [[-3, 2], "\u22121 1/2 EV"],
    [[7, 10], "+0.7 EV"],
    [[0, 1], ""],
  ])("bias %j reads %s", async (value, text) => {
    const info = await exifOf([], [[BIAS, 10, value]]);
    expect(info.summary).toBe(text);
  });

  it("leaves out the values a camera wrote as 0", async () => {
    const info = await exifOf(
      [],
      [
        [EXPOSURE_TIME, 5, [0, 1000000]],
        [F_NUMBER, 5, [0, 10]],
        [BIAS, 10, [0, 1]],
        [ISO_SPEED, 3, [0]],
        [FOCAL, 5, [0, 1]],
      ],
    );
    expect(info.summary).toBe("");
    expect(row(info, "Lens at")).toBeUndefined();
    expect(row(info, "ISO")).toBeUndefined();
  });

  it.each([
    [[1, 4], "1/4"],
    [[3, 10], "0.3"],
    [[2, 1], "2"],
  ])("exposure time %j reads %s", async (value, text) => {
    const info = await exifOf([], [[EXPOSURE_TIME, 5, value]]);
    expect(info.summary).toBe(text);
  });

  it("white balance, focal length, make fallback and size rows", async () => {
    const info = await exifOf(
      [[MAKE, 2, "Canon"]],
      [
        [WHITE_BALANCE, 3, [0]],
        [FOCAL, 5, [35, 1]],
        [PIXEL_X, 4, [6000]],
        [PIXEL_Y, 4, [4000]],
      ],
    );
    expect(row(info, "WB")).toBe("Auto");
    expect(row(info, "Lens at")).toBe("35mm");
    expect(row(info, "Camera")).toBe("Canon");
    expect(row(info, "Image Size")).toBe("6000×4000");
    expect(row(info, "Megapix")).toBe("24.0 Mpix");
  });

  it("model wins over make; width alone gives no size rows", async () => {
    const info = await exifOf(
      [
        [MAKE, 2, "Canon"],
        [MODEL, 2, "EOS R6"],
      ],
      [[PIXEL_X, 4, [6000]]],
    );
    expect(row(info, "Camera")).toBe("EOS R6");
    expect(row(info, "Image Size")).toBeUndefined();
    expect(row(info, "Megapix")).toBeUndefined();
  });

  it("no tags leaves only the file name", () => {
    expect(buildExif({}, "x.png")).toEqual({
      summary: "",
      rows: [{ label: "Filename", value: "x.png" }],
    });
  });
});

describe.skipIf(fixturesMissing)("loadExif", () => {
  const nikon = fixturesMissing
    ? Buffer.alloc(0)
    : readFileSync(`${RAW_DIR}/Nikon_D500_DSC8695.dng`);
  const photo = { file: { name: "DSC8695.dng", type: "", size: 0 }, filePath: "/p/DSC8695.dng" };

  it("asks the backend for 1 MiB of a photo with a path", async () => {
    const calls: unknown[] = [];
    const info = await loadExif(photo, {
      invoke: async <T>(name: string, args?: Record<string, unknown>) => {
        calls.push([name, args]);
        return { data: nikon.subarray(0, 1048576).toString("base64"), error: null } as T;
      },
      parse: parseWithExifReader,
    });
    expect(calls).toEqual([
      ["read_file_slice", { filePath: "/p/DSC8695.dng", byteLength: 1048576 }],
    ]);
    expect(info?.summary).toBe("1/1600 f/2.8 +2/3 EV @ISO400");
  });

  it.each([
    [
      "an error answer",
      async () => ({ data: null, error: "No such file or directory (os error 2)" }),
    ],
    ["a rejection", async () => Promise.reject(new Error("boom"))],
  ])("gives no EXIF for %s", async (_, answer) => {
    const info = await loadExif(photo, {
      invoke: answer as never,
      parse: parseWithExifReader,
    });
    expect(info).toBeNull();
  });

  it("reads a chosen file whole, and nothing from an empty one", async () => {
    const blob = new Blob([nikon]);
    const chosen = {
      file: { name: "n.dng", type: "", size: blob.size, content: blob },
      filePath: null,
    };
    const never = {
      invoke: () => Promise.reject(new Error("no call")),
      parse: parseWithExifReader,
    };
    expect((await loadExif(chosen, never))?.summary).toBe("1/1600 f/2.8 +2/3 EV @ISO400");
    const empty = {
      file: { name: "e.jpg", type: "image/jpeg", size: 0, content: new Blob([]) },
      filePath: null,
    };
    expect(await loadExif(empty, never)).toBeNull();
  });
});

describe.skipIf(fixturesMissing)("loadExif of a CR3, read by the backend", () => {
  const cr3Head = (name: string) =>
    fixturesMissing
      ? ""
      : readFileSync(`${RAW_DIR}/preview-only/${name}`).subarray(0, 1048576).toString("base64");
  // What read_camera_metadata answers for the pruned R6 file (the backend's own test checks it).
  const r6Tags = {
    ExposureTime: "1/4",
    FNumber: "f/25.0",
    ExposureBiasValue: "0",
    ISOSpeedRatings: "100",
    DateTimeOriginal: "2021:05:12 12:21:21",
    DateTime: "2021:05:12 12:21:21",
    Model: "Canon EOS R6",
    Make: "Canon",
    LensModel: "RF70-200mm F2.8 L IS USM",
    FocalLength: "200 mm",
    WhiteBalance: "Auto white balance",
    ExposureProgram: "Aperture priority",
    PixelXDimension: "3408",
    PixelYDimension: "2272",
  };

  function backend(name: string, metadata: unknown) {
    const calls: string[] = [];
    const invoke = async <T>(command: string) => {
      calls.push(command);
      if (command === "read_file_slice") return { data: cr3Head(name), error: null } as T;
      if (command === "read_camera_metadata") return metadata as T;
      throw new Error(`unexpected ${command}`);
    };
    return { calls, sources: { invoke: invoke as never, parse: parseWithExifReader } };
  }

  it("builds the summary and rows from the backend's tags when the page's reader finds none", async () => {
    const name = "Canon_EOS-R6_Canon-R6-pruned.CR3";
    const { calls, sources } = backend(name, { tags: r6Tags, error: null });
    const info = await loadExif(
      { file: { name, type: "", size: 0 }, filePath: `/p/${name}` },
      sources,
    );
    expect(calls).toEqual(["read_file_slice", "read_camera_metadata"]);
    expect(info).toEqual({
      summary: "1/4 f/25.0 @ISO100",
      rows: [
        { label: "Date & Time", value: "2021:05:12 12:21:21" },
        { label: "Camera", value: "Canon EOS R6" },
        { label: "Lens", value: "RF70-200mm F2.8 L IS USM" },
        { label: "Lens at", value: "200mm" },
        { label: "WB", value: "Auto" },
        { label: "Exp.Prog.", value: "Aperture priority" },
        { label: "ISO", value: "100" },
        { label: "Image Size", value: "3408×2272" },
        { label: "Megapix", value: "7.7 Mpix" },
        { label: "Filename", value: name },
      ],
    });
  });

  it("gives No EXIF data (null) for a CR3 the backend rejects as corrupt", async () => {
    const name = "Canon_EOS-R6_canon-r6.cr3";
    const { sources } = backend(name, { tags: null, error: "corrupted image metadata" });
    const photo = { file: { name, type: "", size: 0 }, filePath: `/p/${name}` };
    expect(await loadExif(photo, sources)).toBeNull();
  });

  it("never asks the backend when the page's reader found EXIF", async () => {
    const nikon = readFileSync(`${RAW_DIR}/Nikon_D500_DSC8695.dng`).subarray(0, 1048576);
    const calls: string[] = [];
    const invoke = async <T>(command: string) => {
      calls.push(command);
      return { data: nikon.toString("base64"), error: null } as T;
    };
    await loadExif(
      { file: { name: "n.dng", type: "", size: 0 }, filePath: "/p/n.dng" },
      { invoke: invoke as never, parse: parseWithExifReader },
    );
    expect(calls).toEqual(["read_file_slice"]);
  });
});

describe("withRating", () => {
  it("puts the Rating row before the file name, and none for an empty text", () => {
    const exif = {
      summary: "s",
      rows: [
        { label: "ISO", value: "100" },
        { label: "Filename", value: "a.cr2" },
      ],
    };
    expect(withRating(exif, "★★★☆☆").rows.map((r) => r.label)).toEqual([
      "ISO",
      "Rating",
      "Filename",
    ]);
    expect(withRating(exif, "")).toBe(exif);
    expect(withRating(exif, "", "")).toBe(exif);
    expect(withRating(exif, "Rejected", "Purple").rows).toEqual([
      { label: "ISO", value: "100" },
      { label: "Rating", value: "Rejected" },
      { label: "Label", value: "Purple" },
      { label: "Filename", value: "a.cr2" },
    ]);
    expect(withRating(exif, "", "Red").rows.map((r) => r.label)).toEqual([
      "ISO",
      "Label",
      "Filename",
    ]);
  });
});

describe("withCaptureText", () => {
  const iso = { label: "ISO", value: "100" };
  const exif = { summary: "s", rows: [{ label: "Date & Time", value: "May 12, 2021" }, iso] };

  it("shows the date as the file holds it in the date's row, even when it is no real date", () => {
    expect(withCaptureText(exif, "0000:00:00 00:00:00").rows).toEqual([
      { label: "Date & Time", value: "0000:00:00 00:00:00" },
      iso,
    ]);
  });

  it("puts the date's row first where the reader found none", () => {
    const undated = { summary: "s", rows: [iso] };
    expect(withCaptureText(undated, "2021:05:12 12:21:21").rows).toEqual([
      { label: "Date & Time", value: "2021:05:12 12:21:21" },
      iso,
    ]);
  });

  it("changes nothing without a text", () => {
    expect(withCaptureText(exif, null)).toBe(exif);
    expect(withCaptureText(exif, "")).toBe(exif);
    expect(withCaptureText(exif, undefined)).toBe(exif);
  });
});
