import { describe, expect, it } from "vitest";
import type { FileEntry, Invoke, OpenRequest } from "../bridge/commands";
import type { IntakeItem } from "../session/types";
import { listFolderItems, localPathOfUriList, notShownNote, subfoldersNote } from "./intake";
import { handleOpenRequest, openRequestQueue, sharedFolder, type OpenTarget } from "./openRequests";

const entry = (path: string, size = 1): FileEntry => ({
  name: path.slice(path.lastIndexOf("/") + 1),
  path,
  size,
});

function recorder(folderAnswer: (folder: string) => Promise<string[] | null> = async () => null) {
  const seen: string[] = [];
  let notices: string[] | undefined;
  const target: OpenTarget = {
    openFolder: (folder) => {
      seen.push(`folder ${folder}`);
      return folderAnswer(folder);
    },
    openFiles: (items: IntakeItem[], folder) =>
      void seen.push(
        `files ${items.map((i) => `${i.path}:${i.listedSize}`).join(",")} in ${folder}`,
      ),
    showNotices: (list) => void (notices = list),
  };
  return { target, seen, notices: () => notices };
}

const request = (part: Partial<OpenRequest>): OpenRequest => ({
  folderPath: null,
  files: [],
  refused: [],
  ...part,
});

describe("handleOpenRequest", () => {
  it("opens a folder by the folder route and clears earlier notices", async () => {
    const r = recorder();
    await handleOpenRequest(request({ folderPath: "/shoot" }), r.target);
    expect(r.seen).toEqual(["folder /shoot"]);
    expect(r.notices()).toEqual([]);
  });

  it("turns a folder that brings nothing in, or fails, into a notice", async () => {
    const empty = recorder(async (folder) => [`No photos in ${folder} or its sub-folders`]);
    await handleOpenRequest(request({ folderPath: "/empty" }), empty.target);
    expect(empty.notices()).toEqual(["No photos in /empty or its sub-folders"]);

    const failing = recorder(() => Promise.reject(new Error("bridge gone")));
    await handleOpenRequest(request({ folderPath: "/x" }), failing.target);
    expect(failing.notices()).toEqual(["Cannot open /x: the folder could not be read"]);
  });

  it("opens the files with their paths and sizes and names every refused path", async () => {
    const r = recorder();
    await handleOpenRequest(
      request({
        files: [entry("/a/one.jpg", 5), entry("/a/two.nef", 7)],
        refused: [{ path: "/a/nope.jpg", reason: "No such file or directory (os error 2)" }],
      }),
      r.target,
    );
    expect(r.seen).toEqual(["files /a/one.jpg:5,/a/two.nef:7 in /a"]);
    expect(r.notices()).toEqual([
      "Cannot open /a/nope.jpg: No such file or directory (os error 2)",
    ]);
  });

  it("shows only notices when nothing can be opened", async () => {
    const r = recorder();
    await handleOpenRequest(request({ refused: [{ path: "/b", reason: "why" }] }), r.target);
    expect(r.seen).toEqual([]);
    expect(r.notices()).toEqual(["Cannot open /b: why"]);
  });
});

describe("sharedFolder", () => {
  it.each([
    [["/a/x.jpg", "/a/y.jpg"], "/a"],
    [["/a/x.jpg", "/b/y.jpg"], null],
    [["/x.jpg"], "/"],
    [["/a/b/x.jpg", "/a/y.jpg"], null],
  ])("%j → %s", (paths, folder) => {
    expect(sharedFolder(paths)).toBe(folder);
  });
});

describe("openRequestQueue", () => {
  it("takes requests one at a time, oldest first, until none is left", async () => {
    const waiting: (OpenRequest | null)[] = [
      request({ folderPath: "/first" }),
      request({ folderPath: "/second" }),
      null,
      request({ folderPath: "/third" }),
      null,
    ];
    let calls = 0;
    const call = (async (name: string) => {
      expect(name).toBe("take_open_request");
      calls++;
      return waiting.shift() ?? null;
    }) as Invoke;
    // The first folder takes a while to list: the second must still open after it.
    const r = recorder(async (folder) => {
      if (folder === "/first") await new Promise((done) => setTimeout(done, 20));
      r.seen.push(`done ${folder}`);
      return null;
    });
    const take = openRequestQueue(call, r.target);
    // Two events at once: the second drain starts only once the first has ended.
    void take();
    await take();
    expect(r.seen).toEqual([
      "folder /first",
      "done /first",
      "folder /second",
      "done /second",
      "folder /third",
      "done /third",
    ]);
    expect(calls).toBe(5);
  });

  it("keeps working after a failed call", async () => {
    let first = true;
    const call = (async () => {
      if (first) {
        first = false;
        throw new Error("gone");
      }
      return null;
    }) as Invoke;
    const take = openRequestQueue(call, recorder().target);
    await take();
    await expect(take()).resolves.toBeUndefined();
  });
});

describe("listFolderItems", () => {
  const answering = (answer: unknown) => (async () => answer) as unknown as Invoke;
  it("gives the listed photos, or the listing's error, or says the folder has none", async () => {
    await expect(
      listFolderItems(answering({ error: null, files: [entry("/f/a.jpg", 3)] }), "/f"),
    ).resolves.toEqual({
      items: [{ name: "a.jpg", type: "", size: 0, path: "/f/a.jpg", listedSize: 3 }],
      notes: [],
    });
    await expect(
      listFolderItems(answering({ error: "Permission denied (os error 13)", files: null }), "/f"),
    ).resolves.toEqual({ notices: ["Cannot open /f: Permission denied (os error 13)"] });
    await expect(listFolderItems(answering({ error: null, files: [] }), "/f")).resolves.toEqual({
      notices: ["No photos in /f or its sub-folders"],
    });
  });

  it("tells where a card's photos came from and what was left out", async () => {
    const card = {
      error: null,
      files: [{ ...entry("/card/DCIM/100NIKON/a.nef", 3), folder: "DCIM/100NIKON" }],
      subfolders: 2,
      notShown: 3,
      notShownTypes: [".gpr", ".txt"],
    };
    await expect(listFolderItems(answering(card), "/card")).resolves.toEqual({
      items: [
        {
          name: "a.nef",
          type: "",
          size: 0,
          path: "/card/DCIM/100NIKON/a.nef",
          listedSize: 3,
          subfolder: "DCIM/100NIKON",
        },
      ],
      notes: [
        "Including 2 sub-folders",
        "3 files not shown: .gpr, .txt (not a photo type Velmora reads)",
      ],
    });
    const onlyOthers = { error: null, files: [], notShown: 1, notShownTypes: [".gpr"] };
    await expect(listFolderItems(answering(onlyOthers), "/gopro")).resolves.toEqual({
      notices: [
        "No photos in /gopro or its sub-folders",
        "1 file not shown: .gpr (not a photo type Velmora reads)",
      ],
    });
  });
});

describe("opening notes", () => {
  it.each([
    [1, "Including 1 sub-folder"],
    [2, "Including 2 sub-folders"],
    [12, "Including 12 sub-folders"],
  ])("%i sub-folders: %s", (count, text) => {
    expect(subfoldersNote(count)).toBe(text);
  });

  it.each([
    [1, [".gpr"], "1 file not shown: .gpr (not a photo type Velmora reads)"],
    [4, [".gpr"], "4 files not shown: .gpr (not a photo type Velmora reads)"],
    [2, [".gpr", ".txt"], "2 files not shown: .gpr, .txt (not a photo type Velmora reads)"],
    [1, ["README"], "1 file not shown: README (not a photo type Velmora reads)"],
  ])("%i files of %j", (count, types, text) => {
    expect(notShownNote(count, types)).toBe(text);
  });
});

describe("localPathOfUriList", () => {
  it.each([
    ["file:///media/me/NIKON%20D7100\r\n", "/media/me/NIKON D7100"],
    ["# dropped\nfile://localhost/home/me/Shoot/\n", "/home/me/Shoot"],
    ["file:///", "/"],
    ["file:///a\nfile:///b", null],
    ["https://example.com/a", null],
    ["file://otherhost/a", null],
    ["", null],
  ])("%j → %s", (list, path) => {
    expect(localPathOfUriList(list)).toBe(path);
  });
});
