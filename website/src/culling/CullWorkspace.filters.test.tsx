// @vitest-environment jsdom
// The workspace over a folder opened through the fake bridge: the filter bar, moving through the
// photos it lets through, N, the saved view and the capture-time order.
import { act } from "react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { FakeSessionStore, installFakeBridge } from "../bridge/fakeBridge";
import type { FileEntry, OpenedSession } from "../bridge/commands";
import { viewText } from "../session/filters";
import { useSessionStore } from "../session/store";
import { useCullingSettings } from "../settings/cullingSettings";
import { freshDomRoot } from "../testing/domRoot";
import { CullWorkspace, everyPhotoDecided } from "./CullWorkspace";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
// Each test opens a whole workspace, and the first compiles it: slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

// jsdom lays nothing out: the card's box measures nothing and never changes size.
globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
};

// The list's scroller is given a height, so that its virtualised rows are drawn.
Object.defineProperty(HTMLElement.prototype, "clientHeight", {
  configurable: true,
  get(this: HTMLElement) {
    return this.classList.contains("ws-list__scroll") ? 600 : 0;
  },
});

const view = freshDomRoot();
const $ = (id: string) => view.container.querySelector(`[data-testid="${id}"]`) as HTMLElement;
const folder = "/shoot";
const names = ["a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"];

let store: FakeSessionStore;
let saved: OpenedSession["saved"];
let calls: { cmd: string; args: Record<string, unknown> }[];
let requested: boolean;

const file = (name: string, i: number): FileEntry => ({
  name,
  path: `${folder}/${name}`,
  size: 1000,
  modifiedNs: `${(i + 1) * 1_000_000_000}`,
  folder: "",
});

beforeEach(() => {
  localStorage.clear();
  useCullingSettings.getState().reload();
  useSessionStore.getState().reset();
  store = new FakeSessionStore();
  saved = [];
  calls = [];
  requested = false;
  installFakeBridge(async ({ cmd, args }) => {
    calls.push({ cmd, args });
    const answer = store.answer(cmd, args);
    if (answer !== undefined) return answer;
    switch (cmd) {
      case "take_open_request":
        if (requested) return null;
        requested = true;
        return { folderPath: folder, files: [], refused: [] };
      case "list_folder":
        return { error: null, files: names.map(file) };
      case "open_session":
        return {
          folder,
          saved,
          notice: null,
          status: { saved: true, pending: 0, error: null },
          view: store.views.get(folder) ?? null,
        };
      case "save_session_photo":
      case "start_fresh_session":
        return { saved: true, pending: 0, error: null };
      case "read_xmp_hints":
        return { hints: [] };
      case "recent_sessions":
        return { sessions: [], status: { saved: true, pending: 0, error: null } };
      default:
        return null;
    }
  });
});

afterEach(async () => {
  // The workspace's after-paint updates land while the page still has its window.
  await settle(50);
  useSessionStore.getState().reset();
});

const savedState = (fileName: string, decision: "keep" | "delete" | "star" | null) => ({
  fileName,
  size: 1000,
  modifiedNs: `${(names.indexOf(fileName) + 1) * 1_000_000_000}`,
  decision,
  rotation: 0,
});

/** Lets the bridge's answers and the page's timers run. */
async function settle(ms = 0) {
  await act(async () => {
    await new Promise((resolve) => setTimeout(resolve, ms));
  });
}

async function openFolder() {
  await act(async () => view.root.render(<CullWorkspace />));
  await settle(600);
}

async function press(key: string) {
  await act(async () => {
    window.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true }));
  });
}

const current = () => useSessionStore.getState().photos[useSessionStore.getState().index];
const currentName = () => current()?.file.name;
const counter = () => $("progress-counter").textContent;
const listNames = () =>
  [...view.container.querySelectorAll(".ws-row__name")].map((row) => row.textContent);

it("narrows the list, the counter and the keys to the photos a filter lets through", async () => {
  saved = [savedState("a.jpg", "keep"), savedState("c.jpg", "delete"), savedState("d.jpg", "keep")];
  await openFolder();
  expect(counter()).toBe("2 / 6");
  expect(currentName()).toBe("b.jpg");

  await act(async () => $("filter-keeps").click());
  // b.jpg is no keep: the nearest keep (a.jpg before it, c.jpg after is rejected) is current.
  expect(currentName()).toBe("a.jpg");
  await settle(60);
  expect(counter()).toBe("1 / 2 · filtered from 6");
  expect($("filter-keeps").textContent).toBe("Keeps2");
  expect(listNames()).toEqual(["a.jpg", "d.jpg"]);
  await press("ArrowRight");
  expect(currentName()).toBe("d.jpg");
  await press("ArrowRight");
  expect(currentName()).toBe("d.jpg");
  await press("ArrowLeft");
  expect(currentName()).toBe("a.jpg");

  // The filter went with the session.
  const views = calls.filter((call) => call.cmd === "save_session_view");
  expect(views.at(-1)?.args).toEqual({
    folderPath: folder,
    view: viewText({ decision: "keeps", minStars: 0, labels: [] }),
  });
});

it("keeps a decided photo that stops matching until the user moves on, and N wraps to the undecided", async () => {
  saved = [savedState("b.jpg", "keep")];
  store.views.set(folder, viewText({ decision: "undecided", minStars: 0, labels: [] }));
  await openFolder();
  await settle(60);
  // The saved filter is back: the five undecided photos, starting at the first of them.
  expect($("filter-undecided").getAttribute("aria-checked")).toBe("true");
  expect(currentName()).toBe("a.jpg");
  expect(counter()).toBe("1 / 5 · filtered from 6");

  // Rejected: the cursor moves on to the next photo shown (b.jpg is a keep), and a.jpg,
  // no longer undecided, leaves the list once the cursor has left it.
  await press("ArrowDown");
  expect(useSessionStore.getState().photos[0]?.decision).toBe("delete");
  expect(currentName()).toBe("c.jpg");
  await settle(60);
  expect(counter()).toBe("1 / 4 · filtered from 6");
  expect(listNames()).toEqual(["c.jpg", "d.jpg", "e.jpg", "f.jpg"]);

  // Undo brings a.jpg back as current; it passes the filter again.
  await press("z");
  expect(currentName()).toBe("a.jpg");
  expect(current()?.decision).toBeNull();
  await settle(60);
  expect(counter()).toBe("1 / 5 · filtered from 6");

  await press("n");
  expect(currentName()).toBe("c.jpg");
  await act(async () => useSessionStore.getState().browse(5));
  await press("N");
  expect(currentName()).toBe("a.jpg"); // wrapped once
});

it("says when every photo shown is decided, and N moves nowhere", async () => {
  saved = names.map((name) => savedState(name, "keep"));
  await openFolder();
  await act(async () => useSessionStore.getState().browse(2));
  await press("n");
  expect(currentName()).toBe("c.jpg");
  expect($("session-notice").textContent).toContain(everyPhotoDecided);
});

it("shows an empty state for a filter nothing passes, where keys decide nothing", async () => {
  saved = [savedState("a.jpg", "keep")];
  await openFolder();
  await act(async () => $("filter-label-yellow").click());
  await settle(60);
  expect($("filter-empty").textContent).toContain("No photos match the filters");
  expect(listNames()).toEqual([]);
  const before = useSessionStore.getState().photos;
  for (const key of ["ArrowUp", "ArrowDown", "f", "ArrowRight", "ArrowLeft", "]", "n"]) {
    await press(key);
  }
  expect(useSessionStore.getState().photos.map((p) => [p.decision, p.turn ?? 0])).toEqual(
    before.map((p) => [p.decision, p.turn ?? 0]),
  );
  // "All" is a decision filter: the yellow label still lets nothing through.
  await act(async () => $("filter-all").click());
  expect($("filter-empty")).not.toBeNull();
  // Showing all again: the photo that was current is current again.
  await act(async () => $("filter-empty").querySelector("button")?.click());
  expect($("filter-empty")).toBeNull();
  expect(currentName()).toBe("b.jpg");
});

it("Next undecided: a decision moves on to the next undecided photo", async () => {
  useCullingSettings.getState().change({ afterDecision: "undecided" });
  saved = [savedState("b.jpg", "keep"), savedState("c.jpg", "keep")];
  await openFolder();
  expect(currentName()).toBe("a.jpg");
  await press("ArrowUp");
  expect(currentName()).toBe("d.jpg");
});

it("reads the capture times once the first photo shows, and orders by them keeping the current photo", async () => {
  // e.jpg was taken first, then a.jpg; the others have no capture time (modification time).
  store.fileTimes.set(`${folder}/e.jpg`, { captureMs: 100, captureText: "1970:01:01 00:00:00" });
  store.fileTimes.set(`${folder}/a.jpg`, { captureMs: 2500, captureText: "1970:01:01 00:00:02" });
  await openFolder();
  await settle(60);
  const reads = calls.filter((call) => call.cmd === "read_capture_times");
  expect(reads).toHaveLength(1);
  expect(reads[0]?.args.folderPath).toBe(folder);
  expect(useSessionStore.getState().photos[4]?.captureText).toBe("1970:01:01 00:00:00");

  await act(async () => useSessionStore.getState().browse(1)); // b.jpg
  await act(async () => useCullingSettings.getState().change({ order: "capture" }));
  await settle(60);
  expect(currentName()).toBe("b.jpg");
  // e 0.1 s, b 2 s (modified), a 2.5 s, c 3 s, d 4 s, f 6 s.
  expect(counter()).toBe("2 / 6");
  expect(listNames()).toEqual(["e.jpg", "b.jpg", "a.jpg", "c.jpg", "d.jpg", "f.jpg"]);
  await press("ArrowRight");
  expect(currentName()).toBe("a.jpg");
  await press("ArrowRight");
  expect(currentName()).toBe("c.jpg");
  await act(async () => useSessionStore.getState().browse(1));
  await press("ArrowLeft");
  expect(currentName()).toBe("e.jpg");
});

it("ends after the last photo shown, and the end panel's undecided are those of the whole session", async () => {
  saved = [savedState("a.jpg", "keep"), savedState("b.jpg", "keep")];
  await openFolder();
  await act(async () => $("filter-keeps").click());
  expect(currentName()).toBe("b.jpg");
  await press("ArrowUp");
  expect(useSessionStore.getState().index).toBe(names.length);
  expect($("end-title").textContent).toBe("4 photos undecided");
  // None is shown: it goes to the first undecided, which stays shown while current.
  await act(async () => $("go-to-undecided").click());
  expect(currentName()).toBe("c.jpg");
  await settle(60);
  expect(counter()).toBe("3 / 3 · filtered from 6");
});
