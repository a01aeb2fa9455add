import { describe, expect, it } from "vitest";
import * as m from "../session/model";
import { buildPhotos } from "../session/photos";
import type { IntakeItem } from "../session/types";
import type { Invoke } from "../bridge/commands";
import type { Predecoder } from "../previews/previewFetches";
import { copyKindOf, thumbUrlOf, type CopyKind } from "../previews/previewUrl";
import { sequenceOf } from "../session/sequence";
import { decodePriority, PreviewLoader, type LoaderSession } from "./loader";

interface Load {
  url: string;
  resolve: () => void;
  reject: () => void;
}

// A session held in a plain variable, with the store's actions over the pure model. Unless a
// test gives its own, the predecoder waits for the test to finish or fail each load.
function harness(
  items: IntakeItem[],
  options: {
    predecode?: Predecoder;
    makeThumb?: (picture: ImageBitmapSource) => Promise<Blob | null>;
    reasons?: Record<string, string>;
    /** Why a file is damaged, by name, as its preview address's damage header says. */
    damages?: Record<string, string>;
    /** The copy the cards ask for; the display copy unless a test sets it. */
    copyKind?: () => CopyKind;
  } = {},
) {
  let state = m.setPhotos(m.initialSession, buildPhotos(items));
  const session = (): LoaderSession => ({
    ...state,
    setPhotoUrl: (i, url, display) => (state = m.setPhotoUrl(state, i, url, display)),
    setPhotoError: (i, msg) => (state = m.setPhotoError(state, i, msg)),
    setPhotoDamage: (i, reason) => (state = m.setPhotoDamage(state, i, reason)),
    setPhotoLoading: (i, f) => (state = m.setPhotoLoading(state, i, f)),
    setPhotoThumb: (i, url) => (state = m.setPhotoThumb(state, i, url)),
    releasePreview: (i) => (state = m.releasePreview(state, i)),
  });
  const calls: { name: string; args: Record<string, unknown> }[] = [];
  const pending: { resolve: (v: unknown) => void; reject: (e: unknown) => void }[] = [];
  const invoke: Invoke = (name, args = {}) => {
    calls.push({ name, args });
    return new Promise((resolve, reject) => pending.push({ resolve, reject })) as never;
  };
  let made = 0;
  const revoked: string[] = [];
  const urls = { create: () => `blob:${++made}`, revoke: (u: string) => void revoked.push(u) };
  const thumbsOf: ImageBitmapSource[] = [];
  const makeThumb = options.makeThumb ?? (async () => new Blob(["small"]));
  const thumbnail = async (picture: ImageBitmapSource) => {
    thumbsOf.push(picture);
    return makeThumb(picture);
  };
  const loads: Load[] = [];
  const predecode: Predecoder =
    options.predecode ??
    ((url) =>
      new Promise((resolve, reject) =>
        loads.push({
          url,
          resolve: () => resolve({ decodedFrom: url } as unknown as HTMLImageElement),
          reject: () => reject(new Error("undecodable")),
        }),
      ));
  const readFailure = async (url: string) => options.reasons?.[fileOf(url)] ?? null;
  const prepared: string[] = [];
  const prepare = (url: string) => void prepared.push(url);
  const damageAsked: string[] = [];
  const readDamage = async (url: string) => {
    damageAsked.push(fileOf(url));
    return options.damages?.[fileOf(url)] ?? null;
  };
  const loader = new PreviewLoader(invoke, session, {
    urls,
    thumbnail,
    predecode,
    readFailure,
    prepare,
    copyKind: options.copyKind ?? (() => "display"),
    readDamage,
  });
  return {
    loader,
    /** The files whose damage was asked after, in order. */
    damageAsked: () => damageAsked,
    /** The files the backend was asked to prepare, in order. */
    prepared: () => prepared.map(fileOf),
    preparedUrls: prepared,
    calls,
    pending,
    loads,
    revoked,
    thumbsOf,
    /** The files whose previews were asked for, in order. */
    asked: () => loads.map((load) => fileOf(load.url)),
    finishLoads: () => loads.forEach((load) => load.resolve()),
    state: () => state,
    replace: (next: IntakeItem[]) => (state = m.setPhotos(state, buildPhotos(next))),
    replaceState: (next: m.SessionState) => (state = next),
  };
}

/** The file name in a preview address. */
function fileOf(url: string): string {
  return decodeURIComponent(new URL(url).pathname).split("/").pop()!;
}

const listed = (name: string): IntakeItem => ({
  name,
  type: "",
  size: 0,
  path: `/shoot/${name}`,
  listedSize: 1000,
});
const chosen = (name: string): IntakeItem => ({
  name,
  type: "",
  size: 4,
  content: new Blob([new Uint8Array([1, 2, 3, 250])]),
});
const settle = () => new Promise((r) => setTimeout(r, 0));
/** Past the frame a loaded card paints in (there are no frames here: afterPaint's 50 ms). */
const painted = () => new Promise((r) => setTimeout(r, 60));

/** What a list row asks for: its file, the copy and the queue. */
const rowAddress = (url: string | null | undefined) => {
  const address = new URL(url ?? "about:blank");
  return [
    fileOf(url ?? ""),
    address.searchParams.get("kind"),
    address.searchParams.get("priority"),
    address.searchParams.get("v"),
  ];
};
const jpeg = btoa("\xff\xd8\xff\xd9");

describe("decodePriority", () => {
  it("names the backend queue's priority of the photo at an offset, as addresses do", () => {
    expect([-1, 0, 1, 2, 3, 5].map(decodePriority)).toEqual([
      "rest",
      "current",
      "next",
      "rest",
      "rest",
      "rest",
    ]);
  });
});

describe("PreviewLoader, photos with a path", () => {
  it("prefetches −1…+2 around the position from preview addresses, skipping positions outside the list", () => {
    const names = ["a.nef", "b.nef", "c.nef", "d.nef", "e.nef"];
    const cases: [number, string[]][] = [
      [0, ["a.nef", "b.nef", "c.nef"]],
      [4, ["d.nef", "e.nef"]],
      [5, ["e.nef"]], // finished
      [2, ["b.nef", "c.nef", "d.nef", "e.nef"]],
    ];
    for (const [index, expected] of cases) {
      const h = harness(names.map(listed));
      h.loader.prefetch(index);
      expect(h.asked()).toEqual(expected);
      expect(h.calls).toEqual([]);
      expect([...h.loader.inFlight].length).toBe(expected.length);
    }
  });

  it("asks the copy chosen for the card box at the time of each load", async () => {
    let kind: CopyKind = "card";
    const h = harness(["a.nef", "b.nef", "c.nef", "d.nef"].map(listed), {
      copyKind: () => kind,
    });
    h.loader.prefetch(0);
    kind = "display"; // the window grew past what a card copy fills
    h.loader.prefetch(1);
    expect(h.loads.map((load) => new URL(load.url).searchParams.get("kind"))).toEqual([
      "card",
      "card",
      "card",
      "display",
    ]);
    h.finishLoads();
    await settle();
    expect(h.state().photos.map((p) => p.displayUrl && copyKindOf(p.displayUrl))).toEqual([
      "card",
      "card",
      "card",
      "display",
    ]);
    expect(h.state().photos.every((p) => p.url?.includes("kind=full"))).toBe(true);
  });

  it("addresses the display copy and the full preview of the file, encoded, with its version", async () => {
    const h = harness([{ ...listed("été 1#.CR3"), modifiedNs: "1700000000" }, listed("scan.tif")]);
    h.loader.prefetch(0);
    expect(h.loads.map((load) => load.url)).toEqual([
      "preview://localhost/shoot/%C3%A9t%C3%A9%201%23.CR3?v=1000-1700000000&kind=display&priority=current",
      "preview://localhost/shoot/scan.tif?v=1000&kind=display&priority=next",
    ]);
    h.finishLoads();
    await settle();
    expect(h.state().photos.map((p) => [p.url, p.displayUrl, p.loading])).toEqual([
      [
        "preview://localhost/shoot/%C3%A9t%C3%A9%201%23.CR3?v=1000-1700000000&kind=full&priority=current",
        h.loads[0]!.url,
        false,
      ],
      ["preview://localhost/shoot/scan.tif?v=1000&kind=full&priority=next", h.loads[1]!.url, false],
    ]);
  });

  it("reaches three ahead with the window, once per photo, and nothing past the end", async () => {
    const names = ["a.nef", "b.nef", "c.nef", "d.nef", "e.nef"];
    const h = harness(names.map(listed));
    h.loader.prefetch(0);
    h.loader.lookAhead(0);
    h.loader.lookAhead(0);
    expect(h.asked()).toEqual(["a.nef", "b.nef", "c.nef", "d.nef"]);
    // Moving on, the window's new photo two ahead is the one already on its way.
    h.loader.prefetch(1);
    expect(h.asked()).toHaveLength(4);
    h.loader.lookAhead(1);
    expect(h.asked()).toEqual(["a.nef", "b.nef", "c.nef", "d.nef", "e.nef"]);
    h.finishLoads();
    await settle();
    expect(h.loader.inFlight.size).toBe(0);
    // Near the end there is nothing three ahead.
    h.loader.lookAhead(2);
    expect(h.asked()).toHaveLength(5);
  });

  it("has the backend prepare the photo five ahead, before the three-ahead load", async () => {
    const names = ["a.nef", "b.nef", "c.nef", "d.nef", "e.nef", "f.nef", "g.nef", "h.nef"];
    const h = harness(names.map(listed));
    h.loader.lookAhead(0);
    expect(h.prepared()).toEqual(["f.nef"]);
    // Prepared only: nothing is loaded or decoded here for it, and it is asked for first.
    expect(h.asked()).toEqual(["d.nef"]);
    const address = new URL(h.preparedUrls[0]!);
    expect(address.searchParams.get("kind")).toBe("display");
    expect(address.searchParams.get("priority")).toBe("rest");

    // A photo loaded, loading, removed or failed is not prepared again; nothing past the end.
    h.loader.lookAhead(2); // f.nef is three ahead now: loading
    expect(h.prepared()).toEqual(["f.nef", "h.nef"]);
    h.loader.lookAhead(0); // f.nef loading
    h.finishLoads();
    await settle();
    h.loader.lookAhead(0); // f.nef loaded
    h.replaceState(m.markRemoved(h.state(), [7], "trash"));
    h.loader.lookAhead(2); // h.nef removed
    h.loader.lookAhead(3); // past the end
    expect(h.prepared()).toEqual(["f.nef", "h.nef"]);
  });

  it("a photo warmed while the session opens is loaded from that decode, not a second one", async () => {
    const h = harness(["a.nef", "b.nef", "c.nef"].map(listed));
    h.loader.warm(h.state().photos[0]!);
    expect(h.loads.map((load) => new URL(load.url).searchParams.get("priority"))).toEqual([
      "current",
    ]);
    h.loader.prefetch(0);
    expect(h.asked()).toEqual(["a.nef", "b.nef", "c.nef"]);
    h.finishLoads();
    await settle();
    const first = h.state().photos[0]!;
    expect(first.displayUrl).toBe(h.loads[0]!.url);
    expect(first.loading).toBe(false);
    await painted();
    expect(h.state().photos[0]!.thumbUrl).toBe(thumbUrlOf(h.loads[0]!.url));
  });

  it("a warmed photo the session does not open on is let go and loaded afresh later", async () => {
    const asked: string[] = [];
    const released: string[] = [];
    const predecode: Predecoder = async (url) => {
      asked.push(fileOf(url));
      return {
        removeAttribute: (name: string) => name === "src" && released.push(fileOf(url)),
      } as unknown as HTMLImageElement;
    };
    const h = harness(["a.nef", "b.nef", "c.nef", "d.nef", "e.nef"].map(listed), { predecode });
    h.loader.warm(h.state().photos[0]!);
    h.loader.prefetch(2); // resumed on c.nef
    expect(asked).toEqual(["a.nef", "b.nef", "c.nef", "d.nef", "e.nef"]);
    await settle();
    expect(released).toEqual(["a.nef"]);
    expect(h.state().photos[0]!.url).toBeNull();
    h.loader.prefetch(1);
    expect(asked.filter((name) => name === "a.nef")).toHaveLength(2);
  });

  it("a warmed picture that could not be decoded is asked for again, for its reason", async () => {
    const h = harness(["a.nef", "b.nef"].map(listed), {
      reasons: { "a.nef": "No embedded JPEG found" },
    });
    h.loader.warm(h.state().photos[0]!);
    h.loads[0]!.reject();
    h.loader.prefetch(0);
    await settle();
    expect(h.asked()).toEqual(["a.nef", "b.nef", "a.nef"]);
    h.loads[2]!.reject();
    await settle();
    await settle();
    expect(h.state().photos[0]!.error).toBe("No embedded JPEG found");
  });

  it("a photo without a path is not warmed", () => {
    const h = harness([chosen("a.nef")]);
    h.loader.warm(h.state().photos[0]!);
    expect(h.loads).toHaveLength(0);
  });

  it("asks for the current photo's preview first, then the next, then the rest", async () => {
    const h = harness(["a.nef", "b.nef", "c.nef", "d.nef", "e.nef", "f.nef"].map(listed));
    const queued = () =>
      h.loads.map((load) => [fileOf(load.url), new URL(load.url).searchParams.get("priority")]);
    h.loader.prefetch(1);
    expect(queued()).toEqual([
      ["a.nef", "rest"],
      ["b.nef", "current"],
      ["c.nef", "next"],
      ["d.nef", "rest"],
    ]);
    h.finishLoads();
    await settle();
    h.loader.lookAhead(1);
    expect(queued()[4]).toEqual(["e.nef", "rest"]);
  });

  it("never starts a position twice while it is in flight, loaded or failed", async () => {
    const h = harness(["a.nef", "b.nef"].map(listed), {
      reasons: { "b.nef": "dcraw exited with status 1" },
    });
    h.loader.prefetch(0);
    h.loader.prefetch(0);
    expect(h.loads).toHaveLength(2);
    h.loads[0]!.resolve();
    h.loads[1]!.reject();
    await settle();
    await settle();
    expect(h.state().photos.map((p) => [p.url !== null, p.error, p.loading])).toEqual([
      [true, null, false],
      [false, "dcraw exited with status 1", false],
    ]);
    expect(h.loader.inFlight.size).toBe(0);
    h.loader.prefetch(0);
    expect(h.loads).toHaveLength(2);
  });

  it.each([
    [
      "the reason the address answered",
      "a.arw",
      { "a.arw": "No preview in this file" },
      "No preview in this file",
    ],
    ["its own reason for a RAW file", "a.arw", {}, "RAW decode failed"],
    ["its own reason for a rendition", "scan.heic", {}, "This picture cannot be shown"],
    ["its own reason for a JPEG", "a.jpg", {}, "This picture cannot be shown"],
  ])("records %s when the preview cannot be loaded", async (_label, name, reasons, message) => {
    const h = harness([listed(name)], { reasons });
    h.loader.prefetch(0);
    h.loads[0]!.reject();
    await settle();
    await settle();
    expect(h.state().photos[0]).toMatchObject({ url: null, error: message, loading: false });
  });

  it("shows JPEG, PNG and WebP files with a path from preview addresses too, without a command", async () => {
    const h = harness(["a.jpg", "b.png", "c.webp"].map(listed));
    h.loader.prefetch(1);
    h.finishLoads();
    await settle();
    expect(h.calls).toEqual([]);
    expect(
      h.state().photos.map((p) => [fileOf(p.url!), new URL(p.url!).searchParams.get("kind")]),
    ).toEqual([
      ["a.jpg", "full"],
      ["b.png", "full"],
      ["c.webp", "full"],
    ]);
    await painted();
    expect(h.state().photos.map((p) => rowAddress(p.thumbUrl)[1])).toEqual(Array(3).fill("thumb"));
  });

  it("asks a loaded JPEG's address whether its file is damaged, and records the reason", async () => {
    const h = harness(["a.jpg", "b.jpg", "c.NEF", "d.png"].map(listed), {
      damages: { "b.jpg": "The file is cut short" },
    });
    h.loader.prefetch(1);
    h.finishLoads();
    await settle();
    // Only JPEG files: a camera's damaged preview never reaches the page.
    expect(h.damageAsked()).toEqual(["a.jpg", "b.jpg"]);
    expect(h.state().photos.map((p) => p.damage ?? null)).toEqual([
      null,
      "The file is cut short",
      null,
      null,
    ]);
  });

  it("never loads a photo whose file this window took away", () => {
    const h = harness(["a.nef", "b.jpg"].map(listed));
    h.replaceState(m.markRemoved(h.state(), [0, 1], "trash"));
    h.loader.prefetch(0);
    expect(h.loads).toEqual([]);
    expect(h.calls).toEqual([]);
    expect(h.state().photos.map((p) => [p.url, p.loading])).toEqual([
      [null, false],
      [null, false],
    ]);
  });

  it("drops a late load of a replaced culling session and keeps none of its pictures", async () => {
    const h = harness([listed("old.nef")]);
    h.loader.prefetch(0);
    h.replace([listed("new.nef")]);
    h.loader.clear();
    h.loader.prefetch(0);
    expect(h.asked()).toEqual(["old.nef", "new.nef"]);
    h.loads[0]!.resolve();
    await settle();
    expect(h.state().photos[0]).toMatchObject({ url: null, loading: true });
    expect(h.loader.decodedPicture(h.loads[0]!.url)).toBeNull();
    expect(h.thumbsOf).toEqual([]);
    h.loads[1]!.resolve();
    await settle();
    expect(fileOf(h.state().photos[0]!.url!)).toBe("new.nef");
  });

  it("gives the row the backend's picture of a preview address once the card has painted, and owns nothing", async () => {
    const h = harness([listed("a.nef")]);
    h.loader.prefetch(0);
    h.finishLoads();
    await settle();
    await settle();
    // Not in the card's own frame.
    expect(h.state().photos[0]!.thumbUrl).toBeNull();
    await painted();
    const photo = h.state().photos[0]!;
    expect(rowAddress(photo.thumbUrl)).toEqual([
      "a.nef",
      "thumb",
      "rest",
      new URL(photo.displayUrl!).searchParams.get("v"),
    ]);
    // Nothing is scaled on the page's thread, and there is no object URL to free.
    expect(h.thumbsOf).toEqual([]);
    h.loader.clear();
    expect(h.revoked).toEqual([]);
  });

  it("holds decoded pictures from one behind to three ahead, decodes a returning photo's again, and lets all go for a new session", async () => {
    const names = ["a.nef", "b.nef", "c.nef", "d.nef", "e.nef", "f.nef", "g.nef"];
    const h = harness(names.map(listed));
    h.loader.prefetch(0);
    h.finishLoads();
    await settle();
    const shown = h.state().photos.map((p) => p.displayUrl);
    expect(shown.slice(0, 3).map((u) => h.loader.decodedPicture(u!))).toEqual(
      shown.slice(0, 3).map((u) => ({ decodedFrom: u })),
    );
    expect(h.loader.decodedPicture("preview://localhost/elsewhere")).toBeNull();
    // Moving to position 5: positions 0…3 are outside −1…+3 and their decoded pictures go; the
    // addresses stay (there is nothing to free in them), with the list's thumbnails.
    h.loader.releaseOutside(5, 24, 8);
    expect(shown.slice(0, 3).map((u) => h.loader.decodedPicture(u!))).toEqual([null, null, null]);
    expect(
      h
        .state()
        .photos.slice(0, 3)
        .map((p) => p.displayUrl),
    ).toEqual(shown.slice(0, 3));
    expect(h.revoked).toEqual([]);
    // Coming back decodes the pictures again from their addresses, without loading them in the
    // list again; the photo never loaded before loads.
    const asked = h.loads.length;
    h.loader.prefetch(1);
    expect(h.loads.slice(asked).map((load) => load.url)).toEqual([
      shown[0],
      shown[1],
      shown[2],
      expect.stringContaining("/shoot/d.nef?"),
    ]);
    expect(
      h
        .state()
        .photos.slice(0, 4)
        .map((p) => p.loading),
    ).toEqual([false, false, false, true]);
    h.finishLoads();
    await settle();
    expect(h.loader.decodedPicture(shown[1]!)).toEqual({ decodedFrom: shown[1] });
    h.loader.clear();
    expect(h.loader.decodedPicture(shown[1]!)).toBeNull();
  });
  it("lets the web view drop each decoded picture it lets go, and only those", async () => {
    const released: string[] = [];
    const predecode: Predecoder = async (url) =>
      ({
        removeAttribute: (name: string) => name === "src" && released.push(fileOf(url)),
      }) as unknown as HTMLImageElement;
    const names = ["a.nef", "b.nef", "c.nef", "d.nef", "e.nef", "f.nef", "g.nef"];
    const h = harness(names.map(listed), { predecode });
    h.loader.prefetch(1);
    await settle();
    h.loader.releaseOutside(4, 24, 8);
    expect(released.sort()).toEqual(["a.nef", "b.nef", "c.nef"]);
    h.loader.clear();
    expect(released.sort()).toEqual(["a.nef", "b.nef", "c.nef", "d.nef"]);
  });
});

describe("PreviewLoader, small camera previews", () => {
  /** A predecoder whose pictures have the size `sizes` gives for their kind; none fails it. */
  const sized =
    (sizes: Record<string, [number, number] | undefined>): Predecoder =>
    async (url) => {
      const size = sizes[new URL(url).searchParams.get("kind") ?? ""];
      if (size === undefined) throw new Error("no picture");
      return { naturalWidth: size[0], naturalHeight: size[1] } as HTMLImageElement;
    };
  const kindOf = (url: string | null | undefined) =>
    new URL(url ?? "about:blank").searchParams.get("kind");

  it.each([
    ["a 256 × 144 preview with sensor data", "a.dng", [256, 144], [600, 338], "developed"],
    ["a 160 × 120 preview without sensor data", "b.raf", [160, 120], undefined, "display"],
    ["a preview of 1000 pixels", "c.nef", [1000, 667], [2400, 1600], "display"],
    ["a developed picture no larger than the preview", "d.dng", [640, 480], [640, 480], "display"],
    ["a small JPEG, which has no RAW to develop", "e.jpg", [256, 144], [600, 338], "display"],
  ] as const)("%s: the card shows the %5$s picture", async (_, name, preview, developed, kind) => {
    const h = harness([listed(name)], {
      predecode: sized({ display: [...preview], developed: developed && [...developed] }),
    });
    await h.loader.loadPreview(0);
    for (let i = 0; i < 5; i++) await settle();
    const photo = h.state().photos[0]!;
    expect(kindOf(photo.displayUrl)).toBe(kind);
    expect(photo.error).toBeNull();
    expect(h.loader.decodedPicture(photo.displayUrl!)).not.toBeNull();
  });

  it("drops a developed picture that comes in after its session was replaced", async () => {
    let develop: (() => void) | undefined;
    const predecode: Predecoder = (url) =>
      kindOf(url) === "developed"
        ? new Promise((resolve) => {
            develop = () => resolve({ naturalWidth: 600, naturalHeight: 338 } as HTMLImageElement);
          })
        : Promise.resolve({ naturalWidth: 256, naturalHeight: 144 } as HTMLImageElement);
    const h = harness([listed("a.dng")], { predecode });
    await h.loader.loadPreview(0);
    await settle();
    h.replace([listed("a.dng")]);
    develop?.();
    await settle();
    expect(h.state().photos[0]!.url).toBeNull();
  });
});

describe("PreviewLoader, chosen and dropped files", () => {
  it("decodes chosen RAW files from their content, in priority order, and shows chosen JPEGs by object URL", async () => {
    const h = harness(
      [
        chosen("x.dng"),
        { name: "y.jpg", type: "image/jpeg", size: 4, content: new Blob(["j"]) },
        chosen("z.dng"),
      ],
      { predecode: async () => null },
    );
    h.loader.prefetch(0);
    await settle();
    expect(h.calls).toEqual([
      {
        name: "decode_raw_bytes",
        args: { filename: "x.dng", data: "AQID+g==", priority: "current" },
      },
      { name: "decode_raw_bytes", args: { filename: "z.dng", data: "AQID+g==", priority: "rest" } },
    ]);
    expect(h.state().photos[1]?.url).toMatch(/^blob:/);
  });

  it.each([
    [
      "a result with neither jpeg nor error",
      () => ({ jpeg: "", error: null }),
      "RAW decode failed",
    ],
    ["a null result", () => null, "RAW decode failed"],
    [
      "a bridge failure",
      () => Promise.reject(new Error("Command x not found")),
      "Failed to decode",
    ],
  ])("records %s as its failure text", async (_label, answer, message) => {
    const h = harness([chosen("a.arw")], { predecode: async () => null });
    h.loader.prefetch(0);
    await settle();
    const result = answer();
    if (result instanceof Promise) {
      result.catch(h.pending[0]!.reject);
    } else {
      h.pending[0]!.resolve(result);
    }
    await settle();
    await settle();
    expect(h.state().photos[0]?.error).toBe(message);
  });

  it.each([
    ["a rendition", { jpeg, error: null }, { url: "blob:1", error: null }],
    [
      "the backend's reason",
      { jpeg: null, error: "This picture cannot be read" },
      { url: null, error: "This picture cannot be read" },
    ],
    [
      "a reason of its own",
      { jpeg: null, error: null },
      { url: null, error: "This picture cannot be shown" },
    ],
  ])("a chosen TIFF or HEIC gets %s from its bytes", async (_label, answer, outcome) => {
    const content = new Blob([new Uint8Array([73, 73, 42, 0])]);
    for (const [name, type] of [
      ["scan.tif", "image/tiff"],
      ["phone.HEIC", "image/heic"],
    ]) {
      const h = harness([{ name: name!, type: type!, size: 4, content }], {
        predecode: async () => null,
      });
      h.loader.prefetch(0);
      await settle();
      expect(h.calls).toEqual([
        {
          name: "jpeg_rendition_bytes",
          args: { filename: name, data: "SUkqAA==", priority: "current" },
        },
      ]);
      h.pending[0]!.resolve(answer);
      await settle();
      await settle();
      expect(h.state().photos[0]).toMatchObject({ ...outcome, loading: false });
    }
  });

  it("shows a pair's RAW preview, and its JPEG or HEIC when the RAW has none", async () => {
    const paired = (items: IntakeItem[]) => {
      const h = harness([]);
      h.replaceState(m.setPhotos(h.state(), buildPhotos(items, { pairRawAndJpeg: true })));
      h.loader.prefetch(0);
      return h;
    };
    const noPreview = { jpeg: null, error: "No preview in this file" };
    const finish = async () => {
      await settle();
      await settle();
    };

    // Listed: the RAW's preview address when it gives a picture, else the JPEG file's.
    const withPreview = paired([listed("a.NEF"), listed("a.JPG")]);
    expect(withPreview.asked()).toEqual(["a.NEF"]);
    withPreview.loads[0]!.resolve();
    await finish();
    expect(withPreview.state().photos[0]).toMatchObject({
      displayUrl: withPreview.loads[0]!.url,
      error: null,
    });
    const without = paired([listed("a.NEF"), listed("a.JPG")]);
    without.loads[0]!.reject();
    await finish();
    expect(without.asked()).toEqual(["a.NEF", "a.JPG"]);
    without.loads[1]!.resolve();
    await finish();
    expect(without.state().photos[0]).toMatchObject({
      displayUrl: without.loads[1]!.url,
      error: null,
      loading: false,
    });
    expect(without.calls).toEqual([]);

    // Chosen: the JPEG's own content, or the HEIC's rendition; the RAW's reason when both fail.
    const bytes = (name: string, type = "") => ({ name, type, size: 1, content: new Blob(["x"]) });
    const chosen = paired([bytes("b.cr2"), bytes("b.jpg", "image/jpeg")]);
    await settle();
    chosen.pending[0]!.resolve(noPreview);
    await finish();
    chosen.finishLoads();
    await finish();
    expect(chosen.state().photos[0]).toMatchObject({ url: "blob:1", error: null });
    const heic = paired([bytes("c.dng"), bytes("c.heic", "image/heic")]);
    await settle();
    heic.pending[0]!.resolve(noPreview);
    await finish();
    expect(heic.calls.map((c) => c.name)).toEqual(["decode_raw_bytes", "jpeg_rendition_bytes"]);
    heic.pending[1]!.resolve({ jpeg: null, error: "This picture cannot be read" });
    await finish();
    expect(heic.state().photos[0]).toMatchObject({ url: null, error: "No preview in this file" });
  });

  it("records a thumbnail that cannot be made, so the row stops waiting for it", async () => {
    for (const failing of [async () => null, () => Promise.reject(new Error("undecodable"))]) {
      const h = harness([{ name: "y.png", type: "image/png", size: 1, content: new Blob(["p"]) }], {
        predecode: async () => null,
        makeThumb: failing,
      });
      h.loader.prefetch(0);
      await settle();
      await settle();
      expect(h.state().photos[0]).toMatchObject({ url: "blob:1", thumbFailed: true });
    }
  });

  it("drops a late result of a replaced culling session and frees its preview", async () => {
    const h = harness([chosen("old.nef")], { predecode: async () => null });
    h.loader.prefetch(0);
    await settle();
    h.replace([chosen("new.nef")]);
    h.loader.clear();
    h.loader.prefetch(0);
    await settle();
    expect(h.calls).toHaveLength(2);
    h.pending[0]!.resolve({ jpeg, error: null });
    await settle();
    expect(h.state().photos[0]).toMatchObject({ url: null, loading: true });
    expect(h.revoked).toEqual(["blob:1"]);
    expect(h.loader.inFlight.has(0)).toBe(true);
    h.pending[1]!.resolve({ jpeg, error: null });
    await settle();
    expect(h.state().photos[0]).toMatchObject({ url: "blob:2", loading: false });
  });

  it("releases in-memory previews far from the position, keeps their thumbnails, loads them again", async () => {
    const h = harness(["a.nef", "b.nef", "c.nef", "d.nef"].map(chosen), {
      predecode: async () => null,
    });
    h.loader.prefetch(1);
    await settle();
    h.pending.forEach((p) => p.resolve({ jpeg, error: null }));
    await settle();
    await settle();
    const before = h.state().photos.map((p) => [p.url, p.thumbUrl]);
    expect(before.every(([url, thumb]) => url !== null && thumb !== null)).toBe(true);
    expect(h.thumbsOf.map((b) => (b as Blob).type)).toEqual(Array(4).fill("image/jpeg"));
    h.loader.releaseOutside(3, 1, 2);
    const after = h.state().photos;
    expect(after.map((p) => p.url)).toEqual([null, null, before[2]![0], before[3]![0]]);
    expect(after.map((p) => p.thumbUrl)).toEqual(before.map(([, thumb]) => thumb));
    expect(h.revoked).toEqual([before[0]![0], before[1]![0]]);
    h.loader.prefetch(0);
    await settle();
    expect(h.calls).toHaveLength(6);
  });

  it("gives a large preview its display copy, decodes only that, and frees both together", async () => {
    const predecoded: string[] = [];
    const predecode: Predecoder = async (url) => {
      predecoded.push(url);
      return { decodedFrom: url } as unknown as HTMLImageElement;
    };
    const h = harness(["big.nef", "small.nef"].map(chosen), { predecode });
    h.loader.prefetch(0);
    await settle();
    h.pending[0]!.resolve({ jpeg, displayJpeg: btoa("\xff\xd8 reduced \xff\xd9"), error: null });
    h.pending[1]!.resolve({ jpeg, displayJpeg: null, error: null });
    await settle();
    await settle();
    const [big, small] = h.state().photos;
    expect(big).toMatchObject({ url: "blob:1", displayUrl: "blob:2", loading: false });
    expect(small).toMatchObject({ url: "blob:3", displayUrl: null });
    // The card's picture is what gets decoded and what the thumbnail is made from; the full
    // preview stays undecoded until the zoom view shows it.
    expect(predecoded).toEqual(["blob:2", "blob:3"]);
    expect(h.thumbsOf).toEqual([{ decodedFrom: "blob:2" }, { decodedFrom: "blob:3" }]);
    expect(h.loader.decodedPicture("blob:2")).toEqual({ decodedFrom: "blob:2" });
    expect(h.loader.decodedPicture("blob:1")).toBeNull();
    // Releasing the preview frees its display copy too; the thumbnail stays.
    h.loader.releaseOutside(5, 0, 0);
    expect(h.state().photos[0]).toMatchObject({ url: null, displayUrl: null });
    expect(h.revoked).toEqual(expect.arrayContaining(["blob:1", "blob:2", "blob:3"]));
    expect(h.loader.decodedPicture("blob:2")).toBeNull();
    // A late answer for a replaced session frees both of its pictures.
    const late = harness([chosen("big.nef")], { predecode });
    late.loader.prefetch(0);
    await settle();
    late.replace([chosen("other.nef")]);
    late.loader.clear();
    late.pending[0]!.resolve({ jpeg, displayJpeg: jpeg, error: null });
    await settle();
    expect(late.revoked).toEqual(["blob:1", "blob:2"]);
  });
});

describe("PreviewLoader, the photos shown", () => {
  const names = ["a.nef", "b.nef", "c.nef", "d.nef", "e.nef", "f.nef", "g.nef", "h.nef"];

  it.each<[string, number[], number, string[]]>([
    [
      "a filter's photos around the current one",
      [1, 3, 5, 7],
      3,
      ["b.nef", "d.nef", "f.nef", "h.nef"],
    ],
    ["in the order shown", [7, 0, 4, 2], 0, ["h.nef", "a.nef", "e.nef", "c.nef"]],
    ["none past the last photo shown", [1, 3, 5, 7], 7, ["f.nef", "h.nef"]],
    ["from the end, the last one shown", [1, 3, 5], 8, ["f.nef"]],
  ])("prefetches %s", (_, shown, index, expected) => {
    const h = harness(names.map(listed));
    h.loader.prefetch(index, sequenceOf(shown, names.length));
    expect(h.asked()).toEqual(expected);
  });

  it("looks three ahead and prepares five ahead among the photos shown", () => {
    const h = harness(names.map(listed));
    const shown = sequenceOf([7, 6, 5, 4, 3, 2, 1, 0], names.length);
    h.loader.lookAhead(7, shown);
    expect(h.asked()).toEqual(["e.nef"]);
    expect(h.prepared()).toEqual(["c.nef"]);
  });
});
