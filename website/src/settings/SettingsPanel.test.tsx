// @vitest-environment jsdom
import { act } from "react";
import { beforeEach, expect, it } from "vitest";
import { freshDomRoot } from "../testing/domRoot";
import { installFakeBridge } from "../bridge/fakeBridge";
import { useCullingSettings } from "./cullingSettings";
import { readPairSetting, storePairSetting } from "./pairing";
import { byteSizeText, SettingsPanel } from "./SettingsPanel";
import { useSessionStore } from "../session/store";
import { startSidecarSync } from "../session/sidecars";
import type { Photo } from "../session/types";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const view = freshDomRoot();
let closed = 0;
let calls: [string, Record<string, unknown>][] = [];
let version: () => Promise<unknown>;
/** The preview cache on disk as the fake backend keeps it; clearing empties it. */
let cacheBytes: number;
let cacheAnswer: (cmd: string) => Promise<unknown>;

const cacheRecord = () => ({
  bytes: cacheBytes,
  files: cacheBytes > 0 ? 3 : 0,
  boundBytes: 2 * 1024 ** 3,
  folder: "/home/u/.cache/velmora/previews",
});

beforeEach(() => {
  closed = 0;
  calls = [];
  version = async () => "1.0.0";
  cacheBytes = 734003200;
  cacheAnswer = async (cmd) => {
    if (cmd === "preview_cache_clear") cacheBytes = 0;
    return cacheRecord();
  };
  localStorage.clear();
  document.documentElement.removeAttribute("data-theme");
  installFakeBridge(({ cmd, args }) => {
    calls.push([cmd, args]);
    if (cmd.startsWith("preview_cache_")) return cacheAnswer(cmd);
    return cmd === "get_app_version" ? version() : Promise.resolve(null);
  });
});

async function open() {
  await act(async () => view.root.render(<SettingsPanel onClose={() => (closed += 1)} />));
}
const $ = (id: string) => view.container.querySelector(`[data-testid="${id}"]`) as HTMLElement;

it("starts dark with nothing stored, shows the version, and switches to light and back", async () => {
  await open();
  expect($("theme-label").textContent).toBe("Dark mode");
  expect($("theme-switch").textContent).toBe("🌙");
  expect($("theme-switch").getAttribute("aria-checked")).toBe("false");
  expect($("app-version").textContent).toBe("v1.0.0");
  await act(async () => $("theme-switch").click());
  expect(document.documentElement.getAttribute("data-theme")).toBe("light");
  expect(localStorage.getItem("velmora-theme")).toBe("light");
  expect($("theme-label").textContent).toBe("Light mode");
  expect($("theme-switch").textContent).toBe("☀️");
  await act(async () => $("theme-switch").click());
  expect(document.documentElement.hasAttribute("data-theme")).toBe(false);
  expect(localStorage.getItem("velmora-theme")).toBe("dark");
});

it("reads the stored theme on opening; an odd value reads dark", async () => {
  localStorage.setItem("velmora-theme", "light");
  await open();
  expect($("theme-label").textContent).toBe("Light mode");
  view.remount();
  localStorage.setItem("velmora-theme", "sepia");
  await open();
  expect($("theme-label").textContent).toBe("Dark mode");
});

it("a failing version call leaves v—; the scrim closes, the panel does not", async () => {
  version = () => Promise.reject(new Error("gone"));
  await open();
  expect($("app-version").textContent).toBe("v—");
  await act(async () => (view.container.querySelector(".settings-panel") as HTMLElement).click());
  expect(closed).toBe(0);
  await act(async () => $("settings-scrim").click());
  expect(closed).toBe(1);
});

it("contact opens a mailto address and the dcraw link its page", async () => {
  await open();
  const contact = Array.from(view.container.querySelectorAll("button")).find((b) =>
    b.textContent?.startsWith("Contact support"),
  )!;
  await act(async () => contact.click());
  await act(async () =>
    (view.container.querySelector(".settings-raw-note a") as HTMLElement).click(),
  );
  const external = calls.filter(([cmd]) => cmd === "open_external").map(([, a]) => a.url);
  expect(external[0]).toMatch(/^mailto:.+@.+/);
  expect(external[1]).toBe("https://www.dechifro.org/dcraw/");
  expect(view.container.textContent).toContain("(sudo apt install dcraw).");
});

it("pairs RAW + JPEG by default; the switch stores the choice for the next folder opened", async () => {
  await open();
  expect($("pair-switch").getAttribute("aria-checked")).toBe("true");
  expect($("pair-note").textContent).toBe("Applies to the next folder or files opened");
  expect(readPairSetting()).toBe(true);
  await act(async () => $("pair-switch").click());
  expect($("pair-switch").getAttribute("aria-checked")).toBe("false");
  expect(localStorage.getItem("velmora-pair-raw")).toBe("off");
  expect(readPairSetting()).toBe(false);
  view.remount();
  await open();
  expect($("pair-switch").getAttribute("aria-checked")).toBe("false");
  await act(async () => $("pair-switch").click());
  expect(readPairSetting()).toBe(true);
});

it("keeps a pairing choice the storage refuses for the rest of the run", () => {
  const refusing = {
    getItem: () => null,
    setItem: () => {
      throw new Error("quota");
    },
  };
  storePairSetting(false, refusing);
  expect(readPairSetting(refusing)).toBe(false);
  storePairSetting(true, localStorage);
  expect(readPairSetting(refusing)).toBe(true);
});

it("XMP sidecars start off with the short name; the switch and the choice are stored", async () => {
  await open();
  expect(view.container.textContent).toContain("Write XMP sidecars");
  expect(view.container.textContent).toContain("Ratings show up in other photo apps");
  expect(view.container.textContent).toContain("Sidecar name");
  expect($("sidecar-switch").getAttribute("aria-checked")).toBe("false");
  expect($("sidecar-name-IMG_0001.xmp").getAttribute("aria-checked")).toBe("true");
  expect($("sidecar-name-IMG_0001.CR2.xmp").getAttribute("aria-checked")).toBe("false");
  await act(async () => $("sidecar-switch").click());
  await act(async () => $("sidecar-name-IMG_0001.CR2.xmp").click());
  expect(localStorage.getItem("velmora-xmp-sidecars")).toBe("on");
  expect(localStorage.getItem("velmora-xmp-sidecar-name")).toBe("IMG_0001.CR2.xmp");
  view.root.render(<></>);
  await open();
  expect($("sidecar-switch").getAttribute("aria-checked")).toBe("true");
  expect($("sidecar-name-IMG_0001.CR2.xmp").getAttribute("aria-checked")).toBe("true");
});

it.each([
  [0, "0 B"],
  [1023, "1023 B"],
  [1536, "1.5 KB"],
  [734003200, "700 MB"],
  [2 * 1024 ** 3, "2.0 GB"],
])("writes %d bytes as %s", (bytes, text) => {
  expect(byteSizeText(bytes)).toBe(text);
});

it("shows the preview cache's size and clears it with its button", async () => {
  await open();
  expect($("preview-cache-size").textContent).toBe("700 MB");
  expect(view.container.textContent).toContain("Preview cache");
  const clear = $("preview-cache-clear") as HTMLButtonElement;
  expect(clear.textContent).toBe("Clear");
  await act(async () => clear.click());
  expect(calls.map(([cmd]) => cmd).filter((cmd) => cmd.startsWith("preview_cache_"))).toEqual([
    "preview_cache_info",
    "preview_cache_clear",
  ]);
  expect($("preview-cache-size").textContent).toBe("0 B");
  expect(clear.disabled).toBe(false);
});

it("keeps the Clear button off while the cache is cleared, and shows why clearing failed", async () => {
  let fail: (error: Error) => void = () => undefined;
  await open();
  cacheAnswer = () => new Promise((_, reject) => (fail = reject));
  await act(async () => $("preview-cache-clear").click());
  expect($("preview-cache-size").textContent).toBe("Clearing…");
  expect(($("preview-cache-clear") as HTMLButtonElement).disabled).toBe(true);
  await act(async () => fail(new Error("Permission denied")));
  expect($("preview-cache-size").textContent).toBe("Permission denied");
  expect(($("preview-cache-clear") as HTMLButtonElement).disabled).toBe(false);
});

it("closes on Escape as its close button does", async () => {
  await open();
  const before = closed;
  await act(async () => {
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
  });
  expect(closed).toBe(before + 1);
  // Another key closes nothing.
  await act(async () => {
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter" }));
  });
  expect(closed).toBe(before + 1);
});

function decided(name: string, decision: Photo["decision"]): Photo {
  return {
    file: { name, type: "", size: 0 },
    filePath: `/shoot/${name}`,
    fileSize: 0,
    url: null,
    isRaw: true,
    decision,
    loading: false,
    error: null,
  };
}

it("turning sidecars on with decisions made asks whether to write them; Escape writes none", async () => {
  const stop = startSidecarSync();
  try {
    useSessionStore.getState().reset();
    useSessionStore
      .getState()
      .setPhotos([decided("a.nef", "keep"), decided("b.nef", "delete"), decided("c.nef", null)]);
    await open();
    expect(view.container.textContent).toContain(
      "Photos sharing a name (IMG_0001.jpg, IMG_0001.png) each get IMG_0001.jpg.xmp",
    );
    await act(async () => $("sidecar-switch").click());
    expect(localStorage.getItem("velmora-xmp-sidecars")).toBe("on");
    expect($("sidecar-prompt").textContent).toContain(
      "Write the 2 decisions made so far to sidecars?",
    );
    // Escape answers "Only new decisions": the setting stays on, nothing is written.
    await act(async () => {
      $("sidecar-prompt").dispatchEvent(
        new KeyboardEvent("keydown", { key: "Escape", bubbles: true }),
      );
    });
    expect(view.container.querySelector('[data-testid="sidecar-prompt"]')).toBeNull();
    expect($("sidecar-switch").getAttribute("aria-checked")).toBe("true");
    expect(closed).toBe(0);
    await act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(calls.filter(([cmd]) => cmd === "write_xmp_rating")).toEqual([]);

    // Off and on again: "Write" writes the two.
    await act(async () => $("sidecar-switch").click());
    expect(view.container.querySelector('[data-testid="sidecar-prompt"]')).toBeNull();
    await act(async () => $("sidecar-switch").click());
    await act(async () => $("sidecar-prompt-write").click());
    await act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(
      calls.filter(([cmd]) => cmd === "write_xmp_rating").map(([, args]) => args.filePath),
    ).toEqual(["/shoot/a.nef", "/shoot/b.nef"]);
    expect(view.container.querySelector('[data-testid="sidecar-prompt"]')).toBeNull();
  } finally {
    stop();
    useSessionStore.getState().reset();
  }
});

it("turning sidecars on without decisions asks nothing", async () => {
  useSessionStore.getState().reset();
  await open();
  await act(async () => $("sidecar-switch").click());
  expect(view.container.querySelector('[data-testid="sidecar-prompt"]')).toBeNull();
});

it("After a decision and Order start at Next photo and File name; a choice is stored and followed at once", async () => {
  useCullingSettings.getState().reload();
  await open();
  const checked = (id: string) => $(id).getAttribute("aria-checked");
  expect($("after-decision-next").textContent).toBe("Next photo");
  expect($("after-decision-undecided").textContent).toBe("Next undecided");
  expect($("order-name").textContent).toBe("File name");
  expect($("order-capture").textContent).toBe("Capture time");
  expect([checked("after-decision-next"), checked("order-name")]).toEqual(["true", "true"]);

  await act(async () => $("order-capture").click());
  await act(async () => $("after-decision-undecided").click());
  expect([checked("order-capture"), checked("after-decision-undecided")]).toEqual(["true", "true"]);
  expect(checked("order-name")).toBe("false");
  expect(useCullingSettings.getState()).toMatchObject({
    order: "capture",
    afterDecision: "undecided",
  });
  expect(localStorage.getItem("velmora-order")).toBe("capture-time");
  expect(localStorage.getItem("velmora-after-decision")).toBe("next-undecided");

  // Read back when the page starts again.
  useCullingSettings.setState({ order: "name", afterDecision: "next" });
  useCullingSettings.getState().reload();
  view.remount();
  await open();
  expect([checked("order-capture"), checked("after-decision-undecided")]).toEqual(["true", "true"]);
});
