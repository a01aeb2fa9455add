// @vitest-environment jsdom
import { act } from "react";
import { beforeEach, describe, expect, it } from "vitest";
import { freshDomRoot } from "../testing/domRoot";
import { installFakeBridge } from "../bridge/fakeBridge";
import type { Photo } from "../session/types";
import { ReviewScreen } from "./ReviewScreen";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

type Handler = (args: Record<string, unknown>) => unknown;
let calls: [string, Record<string, unknown>][] = [];
let handlers: Record<string, Handler> = {};
const view = freshDomRoot();

function installBridge() {
  installFakeBridge(async ({ cmd, args }) => {
    calls.push([cmd, args]);
    const handler = handlers[cmd];
    return handler ? handler(args) : null;
  });
}

function photo(name: string, decision: Photo["decision"], filePath: string | null = null): Photo {
  return {
    file: { name, type: "", size: 0 },
    filePath,
    fileSize: 25794969,
    url: null,
    isRaw: true,
    decision,
    loading: false,
    error: null,
  };
}

function render(
  photos: Photo[],
  folderPath: string | null,
  onRemoved?: (positions: number[], how: string) => void,
) {
  act(() =>
    view.root.render(
      <ReviewScreen
        photos={photos}
        folderPath={folderPath}
        onClose={() => {}}
        onReset={() => {}}
        onRemoved={onRemoved}
      />,
    ),
  );
}

const $ = (id: string) =>
  view.container.querySelector(`[data-testid="${id}"]`) as HTMLElement | null;
const text = () => view.container.textContent ?? "";
async function click(el: Element | null) {
  expect(el).not.toBeNull();
  await act(async () => {
    (el as HTMLElement).click();
  });
}
function buttonByText(label: string): HTMLButtonElement | null {
  return (Array.from(view.container.querySelectorAll("button")).find(
    (b) => b.textContent?.trim() === label,
  ) ?? null) as HTMLButtonElement | null;
}
async function type(input: HTMLInputElement, value: string) {
  await act(async () => {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    setter.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

beforeEach(() => {
  calls = [];
  handlers = {};
  installBridge();
});

const listed = (dir: string) => [
  photo("a.ARW", "delete", `${dir}/a.ARW`),
  photo("b.ARW", "star", `${dir}/b.ARW`),
  photo("c.ARW", "delete", `${dir}/c.ARW`),
  photo("d.ARW", null, `${dir}/d.ARW`),
];

describe("ReviewScreen", () => {
  it("one kept photo: summary, tiles, one list, no delete section, favourites disabled", () => {
    render([photo("x.jpg", "keep")], null);
    expect(text()).toContain("1 photo · all reviewed");
    expect([$("tile-star"), $("tile-keep"), $("tile-del")].map((e) => e?.textContent)).toEqual([
      "0",
      "1",
      "0",
    ]);
    expect($("review-list-keep")).not.toBeNull();
    expect($("review-list-star")).toBeNull();
    expect($("delete-section")).toBeNull();
    expect(($("export-favs") as HTMLButtonElement).disabled).toBe(true);
    expect($("export-favs")?.textContent).toContain("0 files → /Favourites");
    expect(text()).toContain("24.6MB");
  });

  it("trashes from the confirmed folder after confirmation, never before", async () => {
    handlers.trash_files = (args) => ({
      succeeded: 2,
      failed: 0,
      results: (args.files as string[]).map((file) => ({ file, success: true, error: null })),
    });
    render(listed("/a/b"), "/a/b");
    expect(text()).toContain("4 photos · 1 unreviewed");
    expect($("confirmed-folder")?.textContent).toContain("/a/b");
    await click($("delete-start"));
    expect(calls).toEqual([]);
    expect($("delete-confirm")?.textContent).toContain("Move 2 files to Trash?");
    await click($("delete-yes"));
    expect(calls).toEqual([
      ["trash_files", { files: ["/a/b/a.ARW", "/a/b/c.ARW"], operation: expect.any(String) }],
    ]);
    expect($("delete-result")?.textContent).toBe("✅ 2 files moved to Trash");
    expect($("open-folder")?.textContent).toBe("Open folder in file manager →");
    // The window marks the photos moved away; the outcome stays on screen.
    const moved = listed("/a/b").map((p) =>
      p.decision === "delete" ? { ...p, removed: "trash" as const } : p,
    );
    render(moved, "/a/b");
    expect($("delete-result")?.textContent).toBe("✅ 2 files moved to Trash");
    expect($("tile-del")?.textContent).toBe("0");
  });

  it("tells which photos' files went, and how, also once the screen has closed", async () => {
    const removed: [number[], string][] = [];
    const answers: ((value: unknown) => void)[] = [];
    const remove = () => new Promise((resolve) => answers.push(resolve));
    handlers.trash_files = remove;
    handlers.delete_permanent = remove;
    const answer = (files: [string, boolean][]) => ({
      succeeded: files.filter(([, ok]) => ok).length,
      failed: files.filter(([, ok]) => !ok).length,
      results: files.map(([file, success]) => ({ file, success, error: success ? null : "e" })),
    });
    for (const [mode, how] of [
      ["trash", "trash"],
      ["permanent", "deleted"],
    ] as const) {
      view.remount();
      render(listed("/a/b"), "/a/b", (positions, kind) => removed.push([positions, kind]));
      await click($(`mode-${mode}`));
      await click($("delete-start"));
      await click($("delete-yes"));
      // The screen closes before the answer comes.
      view.remount();
      await act(async () =>
        answers.shift()!(
          answer([
            ["/a/b/a.ARW", false],
            ["/a/b/c.ARW", true],
          ]),
        ),
      );
      expect(removed.pop()).toEqual([[2], how]);
    }
  });

  it("change shows the field; typing the folder back brings the row; trailing slash not doubled", async () => {
    handlers.delete_permanent = () => ({ succeeded: 0, failed: 0, results: [] });
    render(listed("/a/b"), "/a/b");
    await click(buttonByText("change"));
    expect($("folder-path-field")).not.toBeNull();
    expect(($("delete-start") as HTMLButtonElement).disabled).toBe(true);
    const input = $("folder-input") as HTMLInputElement;
    await type(input, "/a/b");
    expect($("confirmed-folder")).not.toBeNull();
    await click(buttonByText("change"));
    await type($("folder-input") as HTMLInputElement, "  /x/y/ ");
    await click($("mode-permanent"));
    expect($("delete-start")?.textContent).toBe("⚠️ Permanently delete 2 files");
    await click($("delete-start"));
    expect($("delete-confirm")?.textContent).toContain(
      "⚠️ Permanently delete 2 files? This cannot be undone.",
    );
    await click($("delete-yes"));
    expect(calls).toEqual([
      [
        "delete_permanent",
        { files: ["/x/y/a.ARW", "/x/y/c.ARW"], confirm: true, operation: expect.any(String) },
      ],
    ]);
    expect($("delete-result")?.textContent).toBe("✅ 0 files permanently deleted");
  });

  it("confirming after the folder text was emptied does nothing", async () => {
    render([photo("a.jpg", "delete")], null);
    await type($("folder-input") as HTMLInputElement, "/x");
    await click($("delete-start"));
    await click(buttonByText("clear"));
    await click($("delete-yes"));
    expect(calls).toEqual([]);
    expect($("delete-confirm")).not.toBeNull();
  });

  it("partial failure lists failed files; a rejection returns to idle with the message", async () => {
    handlers.trash_files = () => ({
      succeeded: 1,
      failed: 1,
      results: [
        { file: "/x/a.jpg", success: true, error: null },
        { file: "/x/b.jpg", success: false, error: "No such file or directory (os error 2)" },
      ],
    });
    render([photo("a.jpg", "delete"), photo("b.jpg", "delete")], null);
    await type($("folder-input") as HTMLInputElement, "/x");
    await click($("delete-start"));
    await click($("delete-yes"));
    expect($("delete-result")?.textContent).toBe(
      "⚠️ 1 succeeded · 1 failedb.jpg: No such file or directory (os error 2)",
    );

    view.remount();
    handlers.trash_files = () =>
      Promise.reject(new Error("invalid args `files` for command `trash_files`"));
    render([photo("a.jpg", "delete")], null);
    await type($("folder-input") as HTMLInputElement, "/x");
    await click($("delete-start"));
    await click($("delete-yes"));
    expect($("delete-error")?.textContent).toBe(
      "❌ invalid args `files` for command `trash_files`",
    );
    expect($("delete-start")).not.toBeNull();
  });

  // A rejection shows its own message; one that carries none shows the operation's failure.
  const rejections: [string, () => Promise<never>, string, string][] = [
    [
      "a full disk",
      () => Promise.reject(new Error("No space left on device (os error 28)")),
      "No space left on device (os error 28)",
      "No space left on device (os error 28)",
    ],
    [
      "a read-only folder, as bare text",
      () => Promise.reject("Read-only file system (os error 30)"),
      "Read-only file system (os error 30)",
      "Read-only file system (os error 30)",
    ],
    [
      "an error without a message",
      () => Promise.reject(new Error("")),
      "Export failed",
      "Delete failed",
    ],
  ];
  it.each(rejections)(
    "a rejected export or delete with %s",
    async (_, reject, exported, deleted) => {
      handlers.export_to_folder = reject;
      handlers.delete_permanent = reject;
      render([photo("s.jpg", "star", "/p/s.jpg"), photo("d.jpg", "delete", "/p/d.jpg")], "/p");
      await click($("export-favs"));
      expect($("export-error-star")?.textContent).toBe(`❌ Favourites: ${exported}`);
      await click($("mode-permanent"));
      await click($("delete-start"));
      await click($("delete-yes"));
      expect($("delete-error")?.textContent).toBe(`❌ ${deleted}`);
      expect($("delete-start")).not.toBeNull();
    },
  );

  it("exports: sources, done line with failures, no-folder error, rejection", async () => {
    handlers.export_to_folder = (args) => ({
      error: null,
      succeeded: 2,
      failed: 1,
      destDir: `${args.targetFolder as string}/${args.folderName as string}`,
      results: [
        { file: "/p/1.ARW", success: true, error: null },
        { file: "/p/2.ARW", success: false, error: "Permission denied (os error 13)" },
        { file: "/p/3.ARW", success: true, error: null },
      ],
    });
    const photos = [
      photo("1.ARW", "star", "/p/1.ARW"),
      photo("2.ARW", "star", "/p/2.ARW"),
      photo("3.ARW", "star", "/p/3.ARW"),
      photo("k.jpg", "keep"),
    ];
    render(photos, null);
    await click($("export-favs"));
    expect(calls[0]).toEqual([
      "export_to_folder",
      {
        sourcePaths: ["/p/1.ARW", "/p/2.ARW", "/p/3.ARW"],
        targetFolder: "/p",
        folderName: "Favourites",
        operation: expect.any(String),
      },
    ]);
    expect($("export-done-star")?.textContent).toContain(
      "✓ 2 favourites copied to /Favourites · 1 failed",
    );
    expect($("export-done-star")?.textContent).toContain("/p/Favourites");
    expect($("export-done-star")?.textContent).toContain("2.ARW: Permission denied (os error 13)");

    await click($("export-keeps"));
    expect($("export-error-keep")?.textContent).toBe(
      '❌ Keeps: No folder path available. Open photos via "Open Folder" first.',
    );
    expect(calls).toHaveLength(1);

    handlers.export_to_folder = () => Promise.reject(new Error(""));
    await click($("export-favs"));
    expect($("export-error-star")?.textContent).toBe("❌ Favourites: Export failed");
    expect($("export-done-star")).toBeNull();
  });

  it("a destination that cannot be created shows its error", async () => {
    handlers.export_to_folder = () => ({
      error: "Permission denied (os error 13)",
      succeeded: 0,
      failed: 0,
      destDir: null,
      results: [],
    });
    render([photo("k.jpg", "keep")], "/ro");
    await click($("export-keeps"));
    expect(calls[0]?.[1]).toEqual({
      sourcePaths: ["/ro/k.jpg"],
      targetFolder: "/ro",
      folderName: "Keeps",
      operation: expect.any(String),
    });
    expect($("export-error-keep")?.textContent).toBe("❌ Keeps: Permission denied (os error 13)");
  });

  it("shows a RAW + JPEG pair as one line, and exports and trashes both of its files", async () => {
    const echo = (args: Record<string, unknown>) => {
      const files = (args.files ?? args.sourcePaths) as string[];
      return {
        succeeded: files.length,
        failed: 0,
        destDir: "/s/Favourites",
        results: files.map((file) => ({ file, success: true, error: null })),
      };
    };
    handlers.trash_files = echo;
    handlers.export_to_folder = echo;
    const paired = (name: string, decision: Photo["decision"]): Photo => {
      const jpeg = name.replace(/\.NEF$/, ".JPG");
      return {
        ...photo(name, decision, `/s/${name}`),
        companion: {
          file: { name: jpeg, type: "", size: 0 },
          filePath: `/s/${jpeg}`,
          fileSize: 4 * 1048576,
        },
      };
    };
    const photos = [
      paired("a.NEF", "delete"),
      photo("b.NEF", "delete", "/s/b.NEF"),
      paired("c.NEF", "star"),
      paired("d.NEF", null),
    ];
    const removed: number[][] = [];
    render(photos, "/s", (positions) => removed.push(positions));
    expect(text()).toContain("4 photos · 1 unreviewed");
    expect($("tile-del")?.textContent).toBe("2");
    const rows = Array.from(
      $("review-list-del")?.querySelectorAll(".review-list-row") ?? [],
      (row) => row.textContent,
    );
    // 25794969 + 4 MiB bytes for the pair.
    expect(rows).toEqual(["a.NEF + a.JPG28.6MB", "b.NEF24.6MB"]);
    expect($("export-favs")?.textContent).toContain("2 files → /Favourites");
    expect($("delete-section")?.textContent).toContain("🗑️ Delete 3 rejected files");

    await click($("export-favs"));
    expect(calls[0]?.[1]).toMatchObject({ sourcePaths: ["/s/c.NEF", "/s/c.JPG"] });

    await click($("delete-start"));
    expect($("delete-confirm")?.textContent).toContain("Move 3 files to Trash?");
    await click($("delete-yes"));
    expect(calls[1]?.[0]).toBe("trash_files");
    expect(calls[1]?.[1]).toMatchObject({ files: ["/s/a.NEF", "/s/a.JPG", "/s/b.NEF"] });
    expect($("delete-result")?.textContent).toBe("✅ 3 files moved to Trash");
    expect(removed).toEqual([[0, 1]]);
  });

  it("shows an export's progress as the backend reports it, and cancels it", async () => {
    let answer: (value: unknown) => void = () => {};
    handlers.export_to_folder = () => new Promise((resolve) => (answer = resolve));
    handlers.cancel_operation = () => true;
    const photos = ["1", "2", "3"].map((n) => photo(`${n}.ARW`, "star", `/p/${n}.ARW`));
    render(photos, "/p");
    await click($("export-favs"));
    // Before the backend's first report: the count the screen knows.
    expect($("export-progress-text-star")?.textContent).toBe("Copying 1 of 3");
    const operation = calls[0]?.[1].operation as string;
    const report = async (name: string, done: number, bytesDone: number) =>
      act(async () => {
        window.dispatchEvent(
          new CustomEvent("velmora-progress", {
            detail: { operation: name, done, total: 3, bytesDone, bytesTotal: 3_600_000_000 },
          }),
        );
      });
    await report(operation, 1, 1_500_000_000);
    expect($("export-progress-text-star")?.textContent).toBe("Copying 2 of 3 · 1.5 of 3.6 GB");
    expect($("export-progress-star")?.querySelector('[role="progressbar"]')).toHaveProperty(
      "ariaValueNow",
      "41.7",
    );
    // Another operation's report is not this one's.
    await report("someone-else", 2, 3_000_000_000);
    expect($("export-progress-text-star")?.textContent).toBe("Copying 2 of 3 · 1.5 of 3.6 GB");

    await click($("export-progress-star-cancel"));
    expect(calls.at(-1)).toEqual(["cancel_operation", { operation }]);
    expect(($("export-progress-star-cancel") as HTMLButtonElement).disabled).toBe(true);
    await act(async () =>
      answer({
        error: null,
        succeeded: 1,
        failed: 0,
        destDir: "/p/Favourites",
        results: [{ file: "/p/1.ARW", success: true, error: null }],
        cancelled: true,
      }),
    );
    expect($("export-progress-star")).toBeNull();
    expect($("export-done-star")?.textContent).toContain(
      "✓ 1 favourite copied to /Favourites · Cancelled: 2 not copied",
    );
    // A late report changes nothing.
    await report(operation, 3, 3_600_000_000);
    expect($("export-progress-star")).toBeNull();
  });

  it("shows how far a move to the Trash has come, and what a cancel left", async () => {
    let answer: (value: unknown) => void = () => {};
    handlers.trash_files = () => new Promise((resolve) => (answer = resolve));
    handlers.cancel_operation = () => true;
    render(listed("/a/b"), "/a/b");
    await click($("delete-start"));
    await click($("delete-yes"));
    expect($("delete-running")?.textContent).toBe("Moving to Trash…");
    const operation = calls[0]?.[1].operation as string;
    await act(async () => {
      window.dispatchEvent(
        new CustomEvent("velmora-progress", {
          detail: { operation, done: 1, total: 2, bytesDone: 0, bytesTotal: 0 },
        }),
      );
    });
    expect($("delete-running")?.textContent).toBe("Moving 2 of 2 to Trash");
    await click($("delete-progress-cancel"));
    expect(calls.at(-1)).toEqual(["cancel_operation", { operation }]);
    await act(async () =>
      answer({
        succeeded: 1,
        failed: 0,
        results: [{ file: "/a/b/a.ARW", success: true, error: null }],
        cancelled: true,
      }),
    );
    expect($("delete-result")?.textContent).toBe("✅ 1 file moved to TrashCancelled: 1 not moved");
  });

  it("Escape cancels the confirmation first, then closes the screen", async () => {
    let closed = 0;
    act(() =>
      view.root.render(
        <ReviewScreen
          photos={listed("/shoot")}
          folderPath="/shoot"
          onClose={() => (closed += 1)}
          onReset={() => {}}
        />,
      ),
    );
    const escape = () =>
      act(() => {
        window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
      });
    await click($("delete-start"));
    expect($("delete-confirm")).not.toBeNull();
    escape();
    expect($("delete-confirm")).toBeNull();
    expect(closed).toBe(0);
    escape();
    expect(closed).toBe(1);
    expect(calls.filter(([cmd]) => cmd === "trash_files")).toEqual([]);
  });

  it("offers nothing of the photos whose files were taken away, and says what is undecided", () => {
    const photos = listed("/shoot");
    photos[0] = { ...photos[0]!, removed: "trash" };
    render(photos, "/shoot");
    expect($("review-title")?.textContent).toBe("1 photo still undecided");
    expect($("delete-start")?.textContent).toBe("🗑️ Move 1 file to Trash");
    expect($("review-list-del")?.textContent).not.toContain("a.ARW");
    expect($("tile-del")?.textContent).toBe("1");
    expect(text()).toContain("3 photos · 1 unreviewed");
  });
});
