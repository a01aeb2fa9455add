import { describe, expect, it } from "vitest";
import {
  removedPositions,
  copiedPhotos,
  copiedText,
  deleteButtonText,
  deleteDoneText,
  deleteQuestion,
  exportButtonCount,
  reviewTitle,
  deletionPaths,
  deletionPositions,
  exportSources,
  exportSummary,
  cancelledText,
  exportTarget,
  fileCount,
  formatMegabytes,
  groupPhotos,
  namesText,
  summaryLine,
  type ReviewPhoto,
} from "./reviewLogic";

function photo(
  name: string,
  filePath: string | null,
  decision: ReviewPhoto["decision"] = null,
): ReviewPhoto {
  return { file: { name, type: "", size: 0 }, filePath, fileSize: 0, decision };
}

const listed = [photo("a.ARW", "/a/b/a.ARW"), photo("b.ARW", "/a/b/b.ARW")];
const chosen = [photo("c.jpg", null), photo("d.jpg", null)];

describe("exportTarget", () => {
  it.each([
    ["typed text wins", listed, "/x", "/x"],
    ["white space trimmed", listed, "  /a/b \t", "/a/b"],
    ["trailing slash kept", listed, "/a/b/", "/a/b/"],
    ["folder of the first photo with a path", [chosen[0]!, ...listed], "", "/a/b"],
    ["white space only counts as empty", listed, "   ", "/a/b"],
    ["no path anywhere", chosen, "", null],
    ["a path at the root has an empty parent", [photo("r.jpg", "/r.jpg")], "", null],
    ["empty group", [], "", null],
  ] as const)("%s", (_, group, text, expected) => {
    expect(exportTarget(group, text)).toBe(expected);
  });

  it("sources keep own paths and join the target for the rest", () => {
    const group = [listed[0]!, chosen[0]!];
    expect(exportSources(group, "/x")).toEqual(["/a/b/a.ARW", "/x/c.jpg"]);
  });
});

describe("deletionPaths", () => {
  it.each([
    ["/a/b", ["/a/b/a.ARW", "/a/b/b.ARW"]],
    ["/a/b/", ["/a/b/a.ARW", "/a/b/b.ARW"]],
    ["  /a/b  ", ["/a/b/a.ARW", "/a/b/b.ARW"]],
    ["/other", ["/other/a.ARW", "/other/b.ARW"]], // the folder text wins over filePath
    ["shoot", ["shoot/a.ARW", "shoot/b.ARW"]],
    ["/", ["/a.ARW", "/b.ARW"]],
  ])("folder %j", (text, paths) => {
    expect(deletionPaths(listed, text)).toEqual(paths);
  });

  it("files chosen without paths are taken from the folder", () => {
    expect(deletionPaths(chosen, "/x")).toEqual(["/x/c.jpg", "/x/d.jpg"]);
  });

  it("a card's photos are taken from their sub-folders, both files of a pair", () => {
    const inCard = (name: string, subfolder: string) => ({
      file: { name, type: "", size: 0, subfolder },
      filePath: `/card/${subfolder}/${name}`,
      fileSize: 0,
    });
    const card: ReviewPhoto[] = [
      { ...inCard("DSC_1.NEF", "DCIM/100NIKON"), decision: "delete" },
      {
        ...inCard("DSC_2.NEF", "DCIM/101NIKON"),
        decision: "delete",
        companion: inCard("DSC_2.JPG", "DCIM/101NIKON"),
      },
    ];
    expect(deletionPaths(card, "/card")).toEqual([
      "/card/DCIM/100NIKON/DSC_1.NEF",
      "/card/DCIM/101NIKON/DSC_2.NEF",
      "/card/DCIM/101NIKON/DSC_2.JPG",
    ]);
  });

  it("nothing runs without a folder or without photos", () => {
    expect(deletionPaths(listed, "")).toBeNull();
    expect(deletionPaths(listed, " \n ")).toBeNull();
    expect(deletionPaths([], "/a")).toBeNull();
  });
});

describe("groups and texts", () => {
  it("groups keep list order and undecided photos are counted", () => {
    const photos = [
      photo("1", null, "keep"),
      photo("2", null, "star"),
      photo("3", null),
      photo("4", null, "keep"),
      photo("5", null, "delete"),
    ];
    const g = groupPhotos(photos);
    expect(g.keep.map((p) => p.file.name)).toEqual(["1", "4"]);
    expect(g.star.map((p) => p.file.name)).toEqual(["2"]);
    expect(g.del.map((p) => p.file.name)).toEqual(["5"]);
    expect(g.undecided).toHaveLength(1);
    expect(namesText(g.keep)).toBe("1\n4");
  });

  it.each([
    [1, 0, "1 photo · all reviewed"],
    [10, 3, "10 photos · 3 unreviewed"],
  ])("summary %i/%i", (n, u, text) => expect(summaryLine(n, u)).toBe(text));

  it("sizes in mebibytes with one decimal, under one mebibyte in kibibytes", () => {
    expect(formatMegabytes(25794969)).toBe("24.6MB");
    expect(formatMegabytes(38 * 1024)).toBe("38KB");
    expect(formatMegabytes(0)).toBe("0KB");
  });

  it.each([
    [1, "favourite", 1, "✓ 1 favourite copied to "],
    [2, "favourite", 2, "✓ 2 favourites copied to "],
    [0, "keep", 0, "✓ 0 keeps copied to "],
    [8, "favourite", 9, "✓ 8 favourites · 9 files copied to "],
    [1, "keep", 2, "✓ 1 keep · 2 files copied to "],
  ] as const)("copied text %i %s (%i files)", (n, noun, files, text) =>
    expect(copiedText(n, noun, files)).toBe(text),
  );

  it.each([
    ["trash", 1, "🗑️ Move 1 file to Trash", "Move 1 file to Trash?", "✅ 1 file moved to Trash"],
    [
      "trash",
      15,
      "🗑️ Move 15 files to Trash",
      "Move 15 files to Trash?",
      "✅ 15 files moved to Trash",
    ],
    [
      "permanent",
      1,
      "⚠️ Permanently delete 1 file",
      "⚠️ Permanently delete 1 file? This cannot be undone.",
      "✅ 1 file permanently deleted",
    ],
  ] as const)("delete texts of %s with %i", (mode, n, button, question, done) => {
    expect(deleteButtonText(mode, n)).toBe(button);
    expect(deleteQuestion(mode, n)).toBe(question);
    expect(deleteDoneText(mode, n)).toBe(done);
  });

  it.each([
    [1, "Favourites", "1 file → /Favourites"],
    [3, "Keeps", "3 files → /Keeps"],
  ] as const)("export button %i → %s", (n, folder, text) =>
    expect(exportButtonCount(n, folder)).toBe(text),
  );

  it.each([
    [0, "Culling complete 🎯"],
    [1, "1 photo still undecided"],
    [5, "5 photos still undecided"],
  ])("title with %i undecided", (n, text) => expect(reviewTitle(n)).toBe(text));

  it("leaves photos whose files were taken away out of every group", () => {
    const photos = [
      { decision: "delete" as const, removed: "trash" as const },
      { decision: "delete" as const },
      { decision: null, removed: "deleted" as const },
      { decision: null },
    ];
    const g = groupPhotos(photos);
    expect(g.del).toEqual([photos[1]]);
    expect(g.undecided).toEqual([photos[3]]);
  });

  it("counts the photos an export copied whole: a pair only with both files", () => {
    const one = { file: { name: "a.jpg" }, filePath: "/s/a.jpg", fileSize: 1, decision: "star" };
    const pair = {
      file: { name: "b.nef" },
      filePath: "/s/b.nef",
      fileSize: 1,
      decision: "star",
      companion: { file: { name: "b.jpg" }, filePath: "/s/b.jpg", fileSize: 1 },
    };
    const group = [one, pair] as unknown as ReviewPhoto[];
    const paths = ["/s/a.jpg", "/s/b.nef", "/s/b.jpg"];
    const ok = (file: string, success = true) => ({ file, success, error: null });
    const all = { results: paths.map((p) => ok(p)) };
    expect(copiedPhotos(group, paths, all)).toBe(2);
    const half = { results: [ok("/s/a.jpg"), ok("/s/b.nef"), ok("/s/b.jpg", false)] };
    expect(copiedPhotos(group, paths, half)).toBe(1);
  });
});

describe("removedPositions", () => {
  it("names the positions whose file the answer reports as taken away", () => {
    const files = ["/x/a.jpg", "/x/b.jpg", "/x/c.jpg"];
    const ok = (file: string, success: boolean) => ({ file, success, error: success ? null : "e" });
    const result = {
      succeeded: 2,
      failed: 1,
      results: [ok("/x/c.jpg", true), ok("/x/b.jpg", false), ok("/x/a.jpg", true)],
    };
    expect(removedPositions(files, [1, 4, 6], result)).toEqual([1, 6]);
    // A relative folder in permanent mode touches nothing and answers with no entries.
    expect(removedPositions(files, [1, 4, 6], { succeeded: 0, failed: 0, results: [] })).toEqual(
      [],
    );
  });
});

describe("exportSummary", () => {
  it("lists failed copies by file name and falls back to the target", () => {
    const summary = exportSummary(
      {
        error: null,
        succeeded: 2,
        failed: 1,
        destDir: null,
        results: [
          { file: "/a/b/1.ARW", success: true, error: null },
          { file: "/a/b/2.ARW", success: false, error: "Permission denied (os error 13)" },
          { file: "/a/b/3.ARW", success: true, error: null },
        ],
      },
      "/a/b",
    );
    expect(summary).toEqual({
      succeeded: 2,
      failed: 1,
      destDir: "/a/b",
      errors: ["2.ARW: Permission denied (os error 13)"],
      notCopied: 0,
    });
  });

  it("counts the files a cancel left uncopied", () => {
    const results = [
      { file: "/a/1.ARW", success: true, error: null },
      { file: "/a/2.ARW", success: false, error: "Permission denied (os error 13)" },
    ];
    const answer = { succeeded: 1, failed: 1, destDir: "/a/Keeps", results };
    expect(exportSummary({ ...answer, cancelled: true }, "/a", 5).notCopied).toBe(3);
    expect(exportSummary({ ...answer, cancelled: false }, "/a", 5).notCopied).toBe(0);
    expect(cancelledText(3, "copied")).toBe("Cancelled: 3 not copied");
  });

  it("a missing results list counts as empty", () => {
    expect(exportSummary({ succeeded: 0, failed: 0, destDir: "/d/Keeps" }, "/d")).toEqual({
      succeeded: 0,
      failed: 0,
      destDir: "/d/Keeps",
      errors: [],
      notCopied: 0,
    });
  });
});

describe("RAW + JPEG pairs", () => {
  function pair(name: string, filePath: string | null, decision: ReviewPhoto["decision"]) {
    const stem = name.slice(0, name.lastIndexOf("."));
    const jpegPath = filePath === null ? null : `${filePath.slice(0, -name.length)}${stem}.JPG`;
    return { ...photo(name, filePath, decision), companion: photo(`${stem}.JPG`, jpegPath) };
  }
  const shoot = [
    pair("a.NEF", "/s/a.NEF", "delete"),
    photo("b.NEF", "/s/b.NEF", "delete"),
    pair("c.NEF", "/s/c.NEF", "keep"),
    pair("d.NEF", "/s/d.NEF", "delete"),
  ];
  const rejected = groupPhotos(shoot).del;

  it("exports, deletes and copies the names of both files of a pair, the RAW file first", () => {
    expect(exportSources(rejected, "/s")).toEqual([
      "/s/a.NEF",
      "/s/a.JPG",
      "/s/b.NEF",
      "/s/d.NEF",
      "/s/d.JPG",
    ]);
    expect(exportSources([pair("e.CR2", null, "star")], "/t")).toEqual(["/t/e.CR2", "/t/e.JPG"]);
    expect(deletionPaths(rejected, "/typed/")).toEqual([
      "/typed/a.NEF",
      "/typed/a.JPG",
      "/typed/b.NEF",
      "/typed/d.NEF",
      "/typed/d.JPG",
    ]);
    expect(namesText(rejected)).toBe("a.NEF\na.JPG\nb.NEF\nd.NEF\nd.JPG");
    expect(fileCount(rejected)).toBe(5);
    expect(fileCount(groupPhotos(shoot).keep)).toBe(2);
  });

  it("tells each removed photo once; a pair with one file gone counts as removed", () => {
    const files = deletionPaths(rejected, "/s") ?? [];
    const positions = deletionPositions(rejected, shoot);
    expect(positions).toEqual([0, 0, 1, 3, 3]);
    const answer = (failed: string[]) => ({
      succeeded: files.length - failed.length,
      failed: failed.length,
      results: files.map((file) => ({
        file,
        success: !failed.includes(file),
        error: failed.includes(file) ? "e" : null,
      })),
    });
    expect(removedPositions(files, positions, answer([]))).toEqual([0, 1, 3]);
    expect(removedPositions(files, positions, answer(["/s/a.JPG", "/s/b.NEF"]))).toEqual([0, 3]);
    expect(removedPositions(files, positions, answer(["/s/d.NEF", "/s/d.JPG"]))).toEqual([0, 1]);
  });
});
