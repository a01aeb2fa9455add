import { describe, expect, it } from "vitest";
import * as m from "../session/model";
import { buildPhotos } from "../session/photos";
import type { IntakeItem } from "../session/types";
import type { Invoke } from "../bridge/commands";
import { PreviewLoader, type LoaderSession, type Predecoder } from "./loader";

// A session held in a plain variable, with the store's actions over the pure model.
function harness(
  items: IntakeItem[],
  predecode?: Predecoder,
  makeThumb: (picture: ImageBitmapSource) => Promise<Blob | null> = async () => new Blob(["small"]),
) {
  let state = m.setPhotos(m.initialSession, buildPhotos(items));
  const session = (): LoaderSession => ({
    ...state,
    setPhotoUrl: (i, url, display) => (state = m.setPhotoUrl(state, i, url, display)),
    setPhotoError: (i, msg) => (state = m.setPhotoError(state, i, msg)),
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
  const thumbnail = async (picture: ImageBitmapSource) => {
    thumbsOf.push(picture);
    return makeThumb(picture);
  };
  const loader = new PreviewLoader(invoke, session, urls, thumbnail, predecode);
  return {
    loader,
    calls,
    pending,
    revoked,
    thumbsOf,
    state: () => state,
    replace: (next: IntakeItem[]) => (state = m.setPhotos(state, buildPhotos(next))),
    replaceState: (next: m.SessionState) => (state = next),
  };
}

const listed = (name: string): IntakeItem => ({
  name,
  type: "",
  size: 0,
  path: `/shoot/${name}`,
  listedSize: 1000,
});
const settle = () => new Promise((r) => setTimeout(r, 0));
const jpeg = btoa("\xff\xd8\xff\xd9");

describe("PreviewLoader", () => {
  it("prefetches −1…+2 around the position, skipping positions outside the list", () => {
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
      expect(h.calls.map((c) => String(c.args.filePath).slice(7))).toEqual(expected);
      expect(h.calls.every((c) => c.name === "decode_raw_path")).toBe(true);
      expect([...h.loader.inFlight].length).toBe(expected.length);
    }
  });

  it("reaches three ahead only once the window's own loads are done", async () => {
    const names = ["a.nef", "b.nef", "c.nef", "d.nef", "e.nef"];
    const h = harness(names.map(listed));
    const started = () => h.calls.map((c) => String(c.args.filePath).slice(7));
    h.loader.prefetch(0);
    h.loader.lookAhead(0);
    expect(started()).toEqual(["a.nef", "b.nef", "c.nef"]);
    h.pending.forEach((p) => p.resolve({ jpeg, error: null }));
    await settle();
    expect(h.loader.inFlight.size).toBe(0);
    h.loader.prefetch(0);
    h.loader.lookAhead(0);
    h.loader.lookAhead(0);
    expect(started()).toEqual(["a.nef", "b.nef", "c.nef", "d.nef"]);
    // Moving on, the window's new photo two ahead is the one already on its way.
    h.loader.prefetch(1);
    expect(started()).toHaveLength(4);
    expect([...h.loader.inFlight]).toEqual([3]);
    // Near the end there is nothing three ahead.
    h.pending[3]!.resolve({ jpeg, error: null });
    await settle();
    h.loader.lookAhead(1);
    expect(started()).toHaveLength(5);
    h.pending[4]!.resolve({ jpeg, error: null });
    await settle();
    h.loader.lookAhead(2);
    expect(started()).toHaveLength(5);
  });

  it("asks the backend for the current photo's decode first, then the next, then the rest", async () => {
    const h = harness(["a.nef", "b.nef", "c.nef", "d.nef", "e.nef", "f.nef"].map(listed));
    const asked = () => h.calls.map((c) => [String(c.args.filePath).slice(7), c.args.priority]);
    h.loader.prefetch(1);
    expect(asked()).toEqual([
      ["a.nef", 2],
      ["b.nef", 0],
      ["c.nef", 1],
      ["d.nef", 2],
    ]);
    h.pending.forEach((p) => p.resolve({ jpeg, error: null }));
    await settle();
    h.loader.lookAhead(1);
    expect(asked()[4]).toEqual(["e.nef", 2]);
  });

  it("never starts a position twice while it is in flight, loaded or failed", async () => {
    const h = harness(["a.nef", "b.nef"].map(listed));
    h.loader.prefetch(0);
    h.loader.prefetch(0);
    expect(h.calls).toHaveLength(2);
    h.pending[0]!.resolve({ jpeg, error: null });
    h.pending[1]!.resolve({ jpeg: null, error: "dcraw exited with status 1" });
    await settle();
    expect(h.state().photos.map((p) => [p.url, p.error, p.loading])).toEqual([
      ["blob:1", null, false],
      [null, "dcraw exited with status 1", false],
    ]);
    expect(h.loader.inFlight.size).toBe(0);
    h.loader.prefetch(0);
    expect(h.calls).toHaveLength(2);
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
    const h = harness([listed("a.arw")]);
    h.loader.prefetch(0);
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

  it("shows non-RAW files with a path from the asset service, without a command", async () => {
    const h = harness([listed("été 1#.jpg")]);
    await h.loader.loadPreview(0);
    expect(h.calls).toEqual([]);
    expect(h.state().photos[0]?.url).toBe("asset://localhost/shoot/%C3%A9t%C3%A9%201%23.jpg");
  });

  it("decodes chosen RAW files from their content and shows chosen JPEGs by object URL", async () => {
    const raw = new Blob([new Uint8Array([1, 2, 3, 250])]);
    const h = harness([
      { name: "x.dng", type: "", size: 4, content: raw },
      { name: "y.jpg", type: "image/jpeg", size: 4, content: new Blob(["j"]) },
    ]);
    h.loader.prefetch(0);
    await settle();
    expect(h.calls).toEqual([
      { name: "decode_raw_bytes", args: { filename: "x.dng", data: "AQID+g==", priority: 0 } },
    ]);
    expect(h.state().photos[1]?.url).toMatch(/^blob:/);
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
      const h = harness([{ name: name!, type: type!, size: 4, content }]);
      h.loader.prefetch(0);
      await settle();
      expect(h.calls).toEqual([
        { name: "jpeg_rendition_bytes", args: { filename: name, data: "SUkqAA==", priority: 0 } },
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

    // Listed: the RAW's preview when it has one, else the JPEG file's address.
    const withPreview = paired([listed("a.NEF"), listed("a.JPG")]);
    expect(withPreview.calls.map((c) => c.args.filePath)).toEqual(["/shoot/a.NEF"]);
    withPreview.pending[0]!.resolve({ jpeg, error: null });
    await finish();
    expect(withPreview.state().photos[0]).toMatchObject({ url: "blob:1", error: null });
    const without = paired([listed("a.NEF"), listed("a.JPG")]);
    without.pending[0]!.resolve(noPreview);
    await finish();
    expect(without.state().photos[0]).toMatchObject({
      url: "asset://localhost/shoot/a.JPG",
      error: null,
      loading: false,
    });

    // Chosen: the JPEG's own content, or the HEIC's rendition; the RAW's reason when both fail.
    const bytes = (name: string, type = "") => ({ name, type, size: 1, content: new Blob(["x"]) });
    const chosen = paired([bytes("b.cr2"), bytes("b.jpg", "image/jpeg")]);
    await settle();
    chosen.pending[0]!.resolve(noPreview);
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
      const h = harness(
        [{ name: "y.png", type: "image/png", size: 1, content: new Blob(["p"]) }],
        undefined,
        failing,
      );
      h.loader.prefetch(0);
      await settle();
      await settle();
      expect(h.state().photos[0]).toMatchObject({ url: "blob:1", thumbFailed: true });
    }
  });

  it("never loads a photo whose file this window took away", () => {
    const h = harness(["a.nef", "b.jpg"].map(listed));
    h.replaceState(m.markRemoved(h.state(), [0, 1], "trash"));
    h.loader.prefetch(0);
    expect(h.calls).toEqual([]);
    expect(h.state().photos.map((p) => [p.url, p.loading])).toEqual([
      [null, false],
      [null, false],
    ]);
  });

  it("drops a late result of a replaced culling session and frees its preview", async () => {
    const h = harness([listed("old.nef")]);
    h.loader.prefetch(0);
    h.replace([listed("new.nef")]);
    h.loader.clear();
    h.loader.prefetch(0);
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

  it("releases previews far from the position, keeps their thumbnails, loads them again", async () => {
    const h = harness(["a.nef", "b.nef", "c.nef", "d.nef"].map(listed));
    h.loader.prefetch(1);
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
    expect(h.calls).toHaveLength(6);
  });

  it("makes the thumbnail from the picture the predecoder decoded, not from a second decode", async () => {
    const decodedPictures = new Map<string, HTMLImageElement>();
    const predecode: Predecoder = async (url) => {
      const picture = { decodedFrom: url } as unknown as HTMLImageElement;
      decodedPictures.set(url, picture);
      return picture;
    };
    const h = harness([listed("a.nef")], predecode);
    h.loader.prefetch(0);
    h.pending[0]!.resolve({ jpeg, error: null });
    await settle();
    await settle();
    const url = h.state().photos[0]!.url!;
    expect(h.thumbsOf).toEqual([decodedPictures.get(url)]);
    expect(h.state().photos[0]!.thumbUrl).not.toBeNull();
  });

  it("hands out decoded pictures from one behind to three ahead, and none once released", async () => {
    const predecode: Predecoder = async (url) =>
      ({ decodedFrom: url }) as unknown as HTMLImageElement;
    const names = ["a.nef", "b.nef", "c.nef", "d.nef", "e.nef", "f.nef", "g.nef"];
    const h = harness(names.map(listed), predecode);
    h.loader.prefetch(0);
    h.pending.forEach((p) => p.resolve({ jpeg, error: null }));
    await settle();
    await settle();
    const urls = h.state().photos.map((p) => p.url);
    expect(urls.slice(0, 3).map((u) => h.loader.decodedPicture(u!))).toEqual(
      urls.slice(0, 3).map((u) => ({ decodedFrom: u })),
    );
    expect(h.loader.decodedPicture("blob:elsewhere")).toBeNull();
    // Previews released outright take their decoded pictures with them.
    h.loader.releaseOutside(1, 0, 0);
    expect(
      h
        .state()
        .photos.map((p) => p.url !== null)
        .slice(0, 3),
    ).toEqual([false, true, false]);
    expect(h.loader.decodedPicture(urls[0]!)).toBeNull();
    expect(h.loader.decodedPicture(urls[2]!)).toBeNull();
    expect(h.loader.decodedPicture(urls[1]!)).not.toBeNull();
    // Moving to position 5: position 1 is outside −1…+3, so its decoded picture goes while its
    // preview, within the kept range, stays.
    h.loader.releaseOutside(5, 24, 8);
    expect(h.loader.decodedPicture(urls[1]!)).toBeNull();
    expect(h.state().photos[1]!.url).toBe(urls[1]);
    // A new session starts with none.
    const fresh = harness(names.map(listed), predecode);
    fresh.loader.prefetch(0);
    fresh.pending.forEach((p) => p.resolve({ jpeg, error: null }));
    await settle();
    await settle();
    const first = fresh.state().photos[0]!.url!;
    expect(fresh.loader.decodedPicture(first)).not.toBeNull();
    fresh.loader.clear();
    expect(fresh.loader.decodedPicture(first)).toBeNull();
  });

  it("gives a large preview its display copy, decodes only that, and frees both together", async () => {
    const predecoded: string[] = [];
    const predecode: Predecoder = async (url) => {
      predecoded.push(url);
      return { decodedFrom: url } as unknown as HTMLImageElement;
    };
    const h = harness(["big.nef", "small.nef"].map(listed), predecode);
    h.loader.prefetch(0);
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
    const late = harness([listed("big.nef")]);
    late.loader.prefetch(0);
    late.replace([listed("other.nef")]);
    late.loader.clear();
    late.pending[0]!.resolve({ jpeg, displayJpeg: jpeg, error: null });
    await settle();
    expect(late.revoked).toEqual(["blob:1", "blob:2"]);
  });
});
