// @vitest-environment jsdom
/// <reference types="node" />
import { act } from "react";
import { beforeEach, expect, it } from "vitest";
import { freshDomRoot } from "../testing/domRoot";
import { installFakeBridge } from "../bridge/fakeBridge";
import { fixtureHead, fixturesMissing } from "../testing/fixtures";
import { InspectorPanel, type InspectedPhoto } from "./InspectorPanel";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const heads: Record<string, string> = {
  "/s/a.ARW": fixtureHead("preview-only/Sony_SLT-A55V_ARW.ARW").toString("base64"),
  "/s/b.dng": fixtureHead("Nikon_D500_DSC8695.dng").toString("base64"),
  "/s/c.CRW": fixtureHead("Canon_EOS-D30_CRW.CRW").toString("base64"),
};

const view = freshDomRoot();
let pending: { path: string; answer: () => void }[] = [];

beforeEach(() => {
  pending = [];
  installFakeBridge(({ cmd, args }) =>
    // The backend's own reader, asked when the page's finds nothing, knows none of these either.
    cmd === "read_camera_metadata"
      ? Promise.resolve({ tags: {}, error: null })
      : new Promise((resolve) => {
          const path = args.filePath as string;
          const data = heads[path];
          pending.push({
            path,
            answer: () =>
              resolve(
                data
                  ? { data, error: null }
                  : { data: null, error: "No such file or directory (os error 2)" },
              ),
          });
        }),
  );
});

const photo = (path: string): InspectedPhoto => ({
  file: { name: path.slice(path.lastIndexOf("/") + 1), type: "", size: 0 },
  filePath: path,
  url: null,
  loading: false,
});

async function show(p: InspectedPhoto | null) {
  await act(async () => view.root.render(<InspectorPanel photo={p} />));
}

async function settle() {
  for (let i = 0; i < 5; i += 1) {
    await act(async () => new Promise((r) => setTimeout(r, 60)));
  }
}

async function answerAll(order: number[]) {
  await settle();
  for (const i of order) {
    await act(async () => pending[i]!.answer());
  }
  await settle();
}

const summary = () =>
  view.container.querySelector('[data-testid="exif-summary"]')?.textContent ?? null;

it.skipIf(fixturesMissing)(
  "a late answer for an earlier photo is dropped; the current photo's rows stay",
  async () => {
    await show(photo("/s/a.ARW"));
    await settle();
    await show(photo("/s/b.dng"));
    expect(view.container.querySelector(".insp-exif-wait")).not.toBeNull();
    await answerAll([1, 0]);
    expect(pending.map((p) => p.path)).toEqual(["/s/a.ARW", "/s/b.dng"]);
    expect(summary()).toBe("1/1600 f/2.8 +2/3 EV @ISO400");
    expect(view.container.textContent).toContain("Filenameb.dng");
  },
);

it.skipIf(fixturesMissing)(
  "a failed read shows No EXIF data; an unknown container shows the file name alone",
  async () => {
    await show(photo("/s/missing.ARW"));
    await answerAll([0]);
    expect(view.container.textContent).toContain("No EXIF data");
    await show(photo("/s/c.CRW"));
    await answerAll([1]);
    expect(summary()).toBeNull();
    expect(view.container.querySelector('[data-testid="exif"]')?.textContent).toBe("Filenamec.CRW");
  },
);

it("no photo: No image loaded, a dash and No EXIF data", async () => {
  await show(null);
  expect(view.container.textContent).toContain("No image loaded");
  expect(view.container.textContent).toContain("—");
  expect(view.container.textContent).toContain("No EXIF data");
  expect(pending).toHaveLength(0);
});

it('shows the spinner, never "No image loaded", while the current preview is on its way', async () => {
  const histogramText = () =>
    view.container.querySelector('[data-testid="histogram-empty"]')?.textContent ?? null;
  const spinning = () =>
    view.container.querySelector('[data-testid="histogram-empty"] .spinner') !== null;
  const cases: [string, InspectedPhoto | null, boolean][] = [
    ["not yet prefetched", { ...photo("/s/a.ARW"), filePath: "/s/a.ARW" }, true],
    ["loaded, not yet measured", { ...photo("/s/b.dng"), url: "blob:b" }, true],
    ["failed", { ...photo("/s/c.CRW"), error: "RAW decode failed" }, false],
    ["moved to the Trash", { ...photo("/s/d.jpg"), removed: "trash" }, false],
    ["none (finished)", null, false],
  ];
  for (const [, p, spinner] of cases) {
    await show(p);
    expect(spinning()).toBe(spinner);
    if (spinner) expect(histogramText()).toBe("");
  }
  await show({ ...photo("/s/d.jpg"), removed: "trash" });
  expect(histogramText()).toBe("Moved to Trash");
  await show(null);
  expect(histogramText()).toBe("No image loaded");
});
