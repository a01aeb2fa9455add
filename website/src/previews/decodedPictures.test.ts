import { describe, expect, it } from "vitest";
import { DecodedPictures } from "./decodedPictures";
import type { Predecoder } from "./previewFetches";

/** A decoded picture that records when the web view is told to let it go. */
function picture(url: string, released: string[]): HTMLImageElement {
  return {
    url,
    removeAttribute: (name: string) => name === "src" && released.push(url),
  } as unknown as HTMLImageElement;
}

/** Decodes on the test's word: each request waits in `waiting` until resolved or rejected. */
function controlled() {
  const released: string[] = [];
  const waiting: { url: string; resolve: () => void; reject: () => void }[] = [];
  const predecode: Predecoder = (url) =>
    new Promise((resolve, reject) =>
      waiting.push({
        url,
        resolve: () => resolve(picture(url, released)),
        reject: () => reject(new Error("undecodable")),
      }),
    );
  return { released, waiting, predecode };
}

const settle = () => new Promise((r) => setTimeout(r, 0));
const address = (name: string) => `preview://localhost/shoot/${name}?v=1&kind=display`;

describe("the decoded-picture window", () => {
  it("holds pictures from one behind to `ahead` past the current photo", () => {
    const window = new DecodedPictures(async () => null, 3);
    const held = [0, 1, 2, 3, 4, 5, 6, 7, 8].filter((position) => window.holds(position, 4));
    expect(held).toEqual([3, 4, 5, 6, 7]);
    expect(window.holds(0, 0)).toBe(true);
  });

  it("releases a picture it drops or clears, once, and holds nothing after", () => {
    const released: string[] = [];
    const window = new DecodedPictures(async () => null, 3);
    window.keep("a", picture("a", released));
    window.keep("b", picture("b", released));
    window.drop("a");
    window.drop("a");
    window.drop("never held");
    expect(released).toEqual(["a"]);
    expect(window.get("a")).toBeNull();
    expect(window.get("b")).not.toBeNull();
    window.clear();
    expect(released).toEqual(["a", "b"]);
    expect(window.has("b")).toBe(false);
  });

  it("decodes a returning photo's address once at a time, and keeps it only while wanted", async () => {
    const { waiting, predecode } = controlled();
    const window = new DecodedPictures(predecode, 3);
    window.decodeAgain(address("a.nef"), () => true);
    window.decodeAgain(address("a.nef"), () => true);
    window.decodeAgain("blob:1", () => true); // an in-memory preview is made again instead
    expect(waiting.map((w) => w.url)).toEqual([address("a.nef")]);
    waiting[0]!.resolve();
    await settle();
    expect(window.get(address("a.nef"))).not.toBeNull();
    window.decodeAgain(address("a.nef"), () => true); // held already
    expect(waiting).toHaveLength(1);

    window.decodeAgain(address("b.nef"), () => false); // the session was replaced meanwhile
    waiting[1]!.resolve();
    await settle();
    expect(window.get(address("b.nef"))).toBeNull();
    // A failed decode lets the address be asked again.
    window.decodeAgain(address("c.nef"), () => true);
    waiting[2]!.reject();
    await settle();
    window.decodeAgain(address("c.nef"), () => true);
    expect(waiting.map((w) => w.url).slice(2)).toEqual([address("c.nef"), address("c.nef")]);
  });

  it("hands a warmed picture to the load of its address, once", async () => {
    const { waiting, predecode } = controlled();
    const window = new DecodedPictures(predecode, 3);
    window.warm(address("a.nef"));
    const warmed = window.takeWarmed(address("a.nef"));
    expect(warmed).toBeDefined();
    waiting[0]!.resolve();
    expect(await warmed).toMatchObject({ url: address("a.nef") });
    expect(window.takeWarmed(address("a.nef"))).toBeUndefined();
  });

  it("answers null for a warmed picture that could not be decoded", async () => {
    const { waiting, predecode } = controlled();
    const window = new DecodedPictures(predecode, 3);
    window.warm(address("a.nef"));
    waiting[0]!.reject();
    expect(await window.takeWarmed(address("a.nef"))).toBeNull();
  });

  it("lets a warmed picture go when the first load is of another address", async () => {
    const { released, waiting, predecode } = controlled();
    const window = new DecodedPictures(predecode, 3);
    window.warm(address("a.nef"));
    expect(window.takeWarmed(address("c.nef"))).toBeUndefined();
    waiting[0]!.resolve();
    await settle();
    expect(released).toEqual([address("a.nef")]);
    expect(window.get(address("a.nef"))).toBeNull();
  });
});
