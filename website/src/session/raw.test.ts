import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { chooserAccept } from "../culling/intake";
import { isRawFile, rawExtensions } from "./raw";

/** The backend's RAW extensions, as src/previews/formats.cpp lists them. */
function backendRawExtensions(): string[] {
  const source = readFileSync(
    new URL("../../../src/previews/formats.cpp", import.meta.url),
    "utf8",
  );
  const list = /kRawExtensions = \{([^}]*)\}/.exec(source)?.[1] ?? "";
  return [...list.matchAll(/"([^"]+)"/g)].map((match) => `.${match[1]}`);
}

describe("RAW extensions", () => {
  it("are the backend's list, so every file the listing gives is a RAW file here too", () => {
    const backend = backendRawExtensions();
    expect(backend.length).toBeGreaterThan(20);
    expect([...rawExtensions].sort()).toEqual([...backend].sort());
  });

  it.each([
    ["Canon_EOS-D30_CRW.CRW", true],
    ["Kodak_DC50_RAW_KODAK_DC50.KDC", true],
    ["P1000.RAW", true],
    ["GOPR0024.GPR", false],
    ["notes.txt", false],
  ])("%s is RAW: %s", (name, raw) => {
    expect(isRawFile(name)).toBe(raw);
  });

  it("are all offered by the file chooser", () => {
    const accepted = chooserAccept.split(",");
    for (const extension of rawExtensions) expect(accepted).toContain(extension);
  });
});
