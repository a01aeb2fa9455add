import { afterEach, describe, expect, it, vi } from "vitest";
import { fixtureHeadBuffer, fixturesMissing } from "../testing/fixtures";
import { buildExif, parseWithExifReader, type ExifTags } from "./exif";

const d500 = "Nikon_D500_DSC8695.dng";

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
      parseOffThePage(fixtureHeadBuffer(d500)),
      parseOffThePage(fixtureHeadBuffer("LG_LG-H815_sample_1mp.dng")),
    ]);
    const onPage = await parseWithExifReader(fixtureHeadBuffer(d500));
    expect(buildExif(first, "a.dng")).toEqual(buildExif(onPage, "a.dng"));
    expect(tagText(second, "Model")).toBe("LG-H815");
    // Unrecognised bytes fail as they do on the page.
    await expect(parseOffThePage(new Uint8Array([1, 2, 3, 4]).buffer)).rejects.toThrow();
  });

  it("parses on the page when the worker cannot start", async () => {
    vi.stubGlobal("Worker", BrokenWorker);
    const { parseOffThePage } = await import("./exif");
    const tags = await parseOffThePage(fixtureHeadBuffer(d500));
    expect(tagText(tags, "Model")).toBe("NIKON D500");
    // Later readings go straight to the page's reader.
    expect(tagText(await parseOffThePage(fixtureHeadBuffer(d500)), "FNumber")).toBe("f/2.8");
  });
});

function tagText(tags: ExifTags, name: string): string {
  return String(tags[name]?.description ?? "");
}
