/// <reference types="node" />
import { openSync, readSync, closeSync } from "node:fs";
import { afterEach, describe, expect, it, vi } from "vitest";
import { RAW_DIR, fixturesMissing } from "../testing/fixtures";
import { buildExif, EXIF_HEAD_BYTES, parseWithExifReader, type ExifTags } from "./exif";

function head(path: string): ArrayBuffer {
  const fd = openSync(path, "r");
  try {
    const buffer = Buffer.alloc(EXIF_HEAD_BYTES);
    const n = readSync(fd, buffer, 0, EXIF_HEAD_BYTES, 0);
    return buffer.buffer.slice(buffer.byteOffset, buffer.byteOffset + n);
  } finally {
    closeSync(fd);
  }
}

const d500 = `${RAW_DIR}/Nikon_D500_DSC8695.dng`;

/** A stand-in worker that runs the real worker script in this thread. */
class ScriptWorker extends EventTarget {
  private readonly scope: {
    onmessage?: (event: { data: unknown }) => void;
    postMessage: (a: unknown) => void;
  };
  constructor() {
    super();
    this.scope = {
      postMessage: (data) =>
        setTimeout(() => this.dispatchEvent(new MessageEvent("message", { data })), 0),
    };
  }
  async load() {
    vi.stubGlobal("self", this.scope);
    // The script answers through `self`, which stays this worker's scope for the test.
    await import("./exifWorker");
  }
  postMessage(data: unknown) {
    this.scope.onmessage?.({ data });
  }
}

/** A worker whose script cannot be loaded: it reports an error and never answers. */
class BrokenWorker extends EventTarget {
  postMessage() {
    setTimeout(() => this.dispatchEvent(new Event("error")), 0);
  }
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.resetModules();
});

describe.skipIf(fixturesMissing)("metadata parsed off the page", () => {
  it("gives the EXIF section the same texts as the reader on the page", async () => {
    const worker = new ScriptWorker();
    await worker.load();
    vi.stubGlobal("Worker", function () {
      return worker;
    });
    const { parseOffThePage } = await import("./exif");
    const [first, second] = await Promise.all([
      parseOffThePage(head(d500)),
      parseOffThePage(head(`${RAW_DIR}/LG_LG-H815_sample_1mp.dng`)),
    ]);
    const onPage = await parseWithExifReader(head(d500));
    expect(buildExif(first, "a.dng")).toEqual(buildExif(onPage, "a.dng"));
    expect(tagText(second, "Model")).toBe("LG-H815");
    // Unrecognised bytes fail as they do on the page.
    await expect(parseOffThePage(new Uint8Array([1, 2, 3, 4]).buffer)).rejects.toThrow();
  });

  it("parses on the page when the worker cannot start", async () => {
    vi.stubGlobal("Worker", BrokenWorker);
    const { parseOffThePage } = await import("./exif");
    const tags = await parseOffThePage(head(d500));
    expect(tagText(tags, "Model")).toBe("NIKON D500");
    // Later readings go straight to the page's reader.
    expect(tagText(await parseOffThePage(head(d500)), "FNumber")).toBe("f/2.8");
  });
});

function tagText(tags: ExifTags, name: string): string {
  return String(tags[name]?.description ?? "");
}
