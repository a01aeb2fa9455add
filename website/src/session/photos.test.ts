import { describe, expect, it } from "vitest";
import { buildPhotos, collationLocale, countDecisions } from "./photos";
import { isRawFile } from "./raw";
import type { IntakeItem } from "./types";

const item = (name: string, type = "", extra: Partial<IntakeItem> = {}): IntakeItem => ({
  name,
  type,
  size: 10,
  ...extra,
});

describe("isRawFile", () => {
  it.each([
    ["A.DNG", true],
    ["a.tar.nef", true],
    ["x.3fr", true],
    ["a.jpg", false],
    ["photo.", false],
    ["nef", true],
    ["jpg", false],
  ])("%s → %s", (name, raw) => {
    expect(isRawFile(name)).toBe(raw);
  });
});

describe("collationLocale", () => {
  it.each([
    ["en-US-u-va-posix", "en"],
    ["C", "en"],
    ["POSIX", "en"],
    ["c.UTF-8", "en"],
    ["en-US", undefined],
    ["de-DE", undefined],
    ["ca-ES", undefined],
  ])("%s → %s", (resolved, locale) => {
    expect(collationLocale(resolved)).toBe(locale);
  });

  it("sorts language-neutrally with the locale chosen for a POSIX default", () => {
    const collator = new Intl.Collator(collationLocale("en-US-u-va-posix"));
    expect(["IMG_2.jpg", "IMG_10.jpg", "a.jpg"].sort(collator.compare)).toEqual([
      "a.jpg",
      "IMG_10.jpg",
      "IMG_2.jpg",
    ]);
  });
});

describe("buildPhotos", () => {
  it("sorts by collation: digits one at a time, lower case before upper case", () => {
    const names = ["IMG_2.jpg", "b.jpg", "A.jpg", "IMG_10.jpg", "a.jpg"];
    const photos = buildPhotos(names.map((n) => item(n, "image/jpeg")));
    expect(photos.map((p) => p.file.name)).toEqual([
      "a.jpg",
      "A.jpg",
      "b.jpg",
      "IMG_10.jpg",
      "IMG_2.jpg",
    ]);
  });

  it("keeps equal names in their order", () => {
    const first = item("same.jpg", "image/jpeg", { size: 1 });
    const second = item("same.jpg", "image/jpeg", { size: 2 });
    expect(buildPhotos([first, second]).map((p) => p.file)).toEqual([first, second]);
  });

  it("drops non-photos but keeps RAW names and listed entries whatever their name", () => {
    const photos = buildPhotos([
      item("notes.txt", "text/plain"),
      item("shot.CR3"),
      item("readme", "", { path: "/f/readme", listedSize: 99 }),
      item("pic.png", "image/png"),
    ]);
    expect(photos.map((p) => [p.file.name, p.isRaw, p.filePath, p.fileSize])).toEqual([
      ["pic.png", false, null, 10],
      ["readme", false, "/f/readme", 99],
      ["shot.CR3", true, null, 10],
    ]);
    expect(photos[0]).toMatchObject({ url: null, decision: null, loading: false, error: null });
    expect(buildPhotos([item("a.txt", "text/plain")])).toEqual([]);
  });
});

describe("countDecisions", () => {
  it("counts each decision and skips undecided photos", () => {
    expect(countDecisions([])).toEqual({ keep: 0, delete: 0, star: 0 });
    const d = ["keep", null, "delete", "keep", "star"] as const;
    expect(countDecisions(d.map((decision) => ({ decision })))).toEqual({
      keep: 2,
      delete: 1,
      star: 1,
    });
  });
});

describe("buildPhotos with RAW + JPEG pairing", () => {
  const listedItem = (path: string, listedSize: number): IntakeItem => ({
    name: path.slice(path.lastIndexOf("/") + 1),
    type: "",
    size: 0,
    path,
    listedSize,
  });
  const shown = (photos: ReturnType<typeof buildPhotos>) =>
    photos.map((p) => (p.companion ? `${p.file.name}+${p.companion.file.name}` : p.file.name));

  it("makes one photo of a listed pair, carrying both paths and sizes, in the RAW's place", () => {
    const photos = buildPhotos(
      [
        listedItem("/s/DSC_2.JPG", 5),
        listedItem("/s/DSC_1.NEF", 20),
        listedItem("/s/DSC_1.JPG", 4),
        listedItem("/s/DSC_2.NEF", 21),
        listedItem("/s/DSC_3.jpg", 6),
      ],
      { pairRawAndJpeg: true },
    );
    expect(shown(photos)).toEqual(["DSC_1.NEF+DSC_1.JPG", "DSC_2.NEF+DSC_2.JPG", "DSC_3.jpg"]);
    expect(photos[0]).toMatchObject({
      filePath: "/s/DSC_1.NEF",
      fileSize: 20,
      isRaw: true,
      decision: null,
      companion: { filePath: "/s/DSC_1.JPG", fileSize: 4, file: { name: "DSC_1.JPG" } },
    });
    expect(photos[2]?.companion).toBeNull();
  });

  it("leaves every file a photo of its own when the setting is off", () => {
    const items = [listedItem("/s/a.NEF", 1), listedItem("/s/a.JPG", 1)];
    expect(shown(buildPhotos(items))).toEqual(["a.JPG", "a.NEF"]);
    expect(shown(buildPhotos(items, { pairRawAndJpeg: false }))).toEqual(["a.JPG", "a.NEF"]);
  });

  it("pairs listed files of one folder only", () => {
    const photos = buildPhotos([listedItem("/s/a.NEF", 1), listedItem("/t/a.JPG", 1)], {
      pairRawAndJpeg: true,
    });
    expect(shown(photos)).toEqual(["a.JPG", "a.NEF"]);
  });

  it("pairs chosen files by stem, and by folder where the chooser names one", () => {
    const chosen = (name: string, relative = "", type = "") => {
      const content = new File(["x"], name);
      Object.defineProperty(content, "webkitRelativePath", { value: relative });
      return { name, type, size: 7, content };
    };
    const jpeg = (name: string, relative = "") => chosen(name, relative, "image/jpeg");
    const loose = buildPhotos(
      [chosen("a.cr2"), chosen("a.heic", "", "image/heic"), jpeg("a.jpeg")],
      {
        pairRawAndJpeg: true,
      },
    );
    expect(shown(loose)).toEqual(["a.cr2+a.jpeg", "a.heic"]);
    expect(loose[0]).toMatchObject({ filePath: null, fileSize: 7, companion: { fileSize: 7 } });
    const inFolders = buildPhotos(
      [chosen("a.cr2", "Shoot/x/a.cr2"), jpeg("a.jpg", "Shoot/y/a.jpg")],
      {
        pairRawAndJpeg: true,
      },
    );
    expect(shown(inFolders)).toEqual(["a.cr2", "a.jpg"]);
  });
});
