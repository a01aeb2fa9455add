import { describe, expect, it } from "vitest";
import { folderNameOfDrop, resolvedPath, type DroppedItem } from "./folderDrop";

const folder = (name: string): DroppedItem => ({
  kind: "folder",
  name,
  fullPath: `/${name}`,
  relativePath: "",
});
const file = (name: string, fullPath = `/${name}`, relativePath = ""): DroppedItem => ({
  kind: "file",
  name,
  fullPath,
  relativePath,
});

describe("folderNameOfDrop", () => {
  it.each([
    ["a folder", [folder("Shoot2024")], "Shoot2024"],
    ["two lone files", [file("a.ARW"), file("b.ARW")], null],
    ["a file and a folder", [file("a.ARW"), folder("Shoot")], "Shoot"],
    ["a file inside a dropped folder", [file("a.ARW", "/Shoot/a.ARW")], "Shoot"],
    ["a file of a chosen folder", [file("a.ARW", "", "Shoot/day1/a.ARW")], "Shoot"],
    [
      "other items are skipped",
      [{ kind: "other", name: "x", fullPath: "", relativePath: "" }, folder("F")],
      "F",
    ],
    ["nothing dropped", [], null],
  ] as const)("%s", (_, items, name) => {
    expect(folderNameOfDrop(items)).toBe(name);
  });
});

describe("resolvedPath", () => {
  it.each([
    [{ resolved: true, path: "/home/u/Shoot2024", candidates: [] }, "/home/u/Shoot2024"],
    [{ resolved: false, path: null, candidates: ["/a/Shoot", "/b/Shoot"] }, "/a/Shoot"],
    [{ resolved: true, path: "", candidates: ["/c"] }, "/c"],
    [{ resolved: false, path: null, candidates: [] }, null],
    [{ resolved: false, path: null }, null],
    [null, null],
  ])("%j → %s", (answer, path) => {
    expect(resolvedPath(answer)).toBe(path);
  });
});
