import { describe, expect, it } from "vitest";
import type { Invoke } from "../bridge/commands";
import type { SourceFile } from "../session/types";
import { BridgedPreviews } from "./bridgedPreviews";

const jpeg = btoa("\xff\xd8\xff\xd9");
const reduced = btoa("\xff\xd8 reduced \xff\xd9");

/** A backend that answers each call with `answer`, and a record of the object URLs. */
function harness(answer: (name: string) => unknown) {
  const calls: { name: string; args: Record<string, unknown> }[] = [];
  const invoke = (async (name: string, args: Record<string, unknown> = {}) => {
    calls.push({ name, args });
    return answer(name);
  }) as unknown as Invoke;
  let made = 0;
  const created: Blob[] = [];
  const revoked: string[] = [];
  const previews = new BridgedPreviews(invoke, {
    create: (blob) => {
      created.push(blob);
      return `blob:${++made}`;
    },
    revoke: (url) => void revoked.push(url),
  });
  return { previews, calls, created, revoked };
}

const file = (name: string, bytes = [1, 2, 3, 250]): SourceFile => ({
  name,
  type: "",
  size: bytes.length,
  content: new Blob([new Uint8Array(bytes)]),
});

describe("previews whose bytes cross the bridge", () => {
  it("sends a RAW file's bytes in base64 and owns the preview and its display copy", async () => {
    const h = harness(() => ({ jpeg, displayJpeg: reduced, error: null }));
    const preview = await h.previews.rawPreview(file("x.dng"), "next");
    expect(h.calls).toEqual([
      { name: "decode_raw_bytes", args: { filename: "x.dng", data: "AQID+g==", priority: "next" } },
    ]);
    expect(preview).toEqual({ url: "blob:1", displayUrl: "blob:2" });
    expect(h.created.map((blob) => blob.type)).toEqual(["image/jpeg", "image/jpeg"]);
    expect(new Uint8Array(await h.created[0]!.arrayBuffer())).toEqual(
      new Uint8Array([0xff, 0xd8, 0xff, 0xd9]),
    );
    expect([h.previews.owns("blob:1"), h.previews.owns("blob:2")]).toEqual([true, true]);
    // Letting the preview go revokes its display copy with it.
    expect(h.previews.forget("blob:1")).toEqual(["blob:1", "blob:2"]);
    expect(h.revoked).toEqual(["blob:1", "blob:2"]);
    expect(h.previews.owns("blob:2")).toBe(false);
  });

  it.each([
    ["RAW", "rawPreview", "decode_raw_bytes", { jpeg: "", error: null }, "RAW decode failed"],
    ["RAW", "rawPreview", "decode_raw_bytes", null, "RAW decode failed"],
    ["RAW", "rawPreview", "decode_raw_bytes", { error: "dcraw: no preview" }, "dcraw: no preview"],
    [
      "rendition",
      "rendition",
      "jpeg_rendition_bytes",
      { jpeg: null },
      "This picture cannot be shown",
    ],
    ["rendition", "rendition", "jpeg_rendition_bytes", { error: "Not a TIFF" }, "Not a TIFF"],
  ] as const)(
    "a %s answer without a picture fails with its text",
    async (_k, route, command, answer, text) => {
      const h = harness(() => answer);
      await expect(h.previews[route](file("a.tif"))).rejects.toThrow(text);
      expect(h.calls.map((c) => c.name)).toEqual([command]);
      expect(h.created).toEqual([]);
    },
  );

  it("fails with no text of its own when the call fails at the bridge", async () => {
    const h = harness(() => {
      throw new Error("Command x not found");
    });
    await expect(h.previews.rawPreview(file("a.arw"))).rejects.toThrow(/^$/);
  });

  it("shows a file the web view draws from its own content, and names a file without any", async () => {
    const h = harness(() => null);
    const content = file("y.jpg");
    expect(h.previews.asItIs(content)).toEqual({ url: "blob:1", displayUrl: null });
    expect(h.previews.contentOf("blob:1")).toBe(content.content);
    expect(h.calls).toEqual([]);
    const unreadable = { name: "z.png", type: "image/png", size: 0 };
    expect(() => h.previews.asItIs(unreadable)).toThrow("z.png has no readable content");
    await expect(h.previews.rawPreview({ ...unreadable, name: "z.nef" })).rejects.toThrow(
      "z.nef has no readable content",
    );
  });

  it("revokes every URL it made when cleared, and a URL it never made is not revoked", () => {
    const h = harness(() => null);
    h.previews.asItIs(file("a.jpg"));
    const thumb = h.previews.own(new Blob(["small"]));
    expect(h.previews.forget("preview://localhost/a.jpg?v=1")).toEqual([
      "preview://localhost/a.jpg?v=1",
    ]);
    expect(h.revoked).toEqual([]);
    h.previews.clear();
    expect(h.revoked).toEqual(["blob:1", thumb]);
    expect(h.previews.contentOf("blob:1")).toBeUndefined();
  });
});
