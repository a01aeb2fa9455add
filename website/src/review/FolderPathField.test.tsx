// @vitest-environment jsdom
import { act, useState } from "react";
import { beforeEach, expect, it } from "vitest";
import { freshDomRoot } from "../testing/domRoot";
import { installFakeBridge } from "../bridge/fakeBridge";
import { FolderPathField } from "./FolderPathField";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const view = freshDomRoot();
let pending: { folderName: string; answer: (value: unknown) => void }[] = [];

function Owner() {
  const [value, setValue] = useState("");
  return (
    <>
      <FolderPathField value={value} onChange={setValue} />
      <output data-testid="value">{value}</output>
    </>
  );
}

beforeEach(() => {
  pending = [];
  installFakeBridge(
    ({ args }) =>
      new Promise((answer) => pending.push({ folderName: args.folderName as string, answer })),
  );
  act(() => view.root.render(<Owner />));
});

const $ = (id: string) => view.container.querySelector(`[data-testid="${id}"]`) as HTMLElement;

function folderItem(name: string) {
  return {
    kind: "file",
    webkitGetAsEntry: () => ({ isDirectory: true, isFile: false, name, fullPath: `/${name}` }),
    getAsFile: () => null,
  };
}
function fileItem(name: string) {
  return {
    kind: "file",
    webkitGetAsEntry: () => ({ isDirectory: false, isFile: true, name, fullPath: `/${name}` }),
    getAsFile: () => ({ name, webkitRelativePath: "" }),
  };
}

async function drop(items: unknown[]) {
  const zone = view.container.querySelector(".fpf-catch") as HTMLElement;
  const event = new Event("drop", { bubbles: true, cancelable: true });
  Object.defineProperty(event, "dataTransfer", { value: { items } });
  await act(async () => {
    zone.dispatchEvent(event);
  });
}

async function answer(index: number, value: unknown) {
  await act(async () => {
    pending[index]!.answer(value);
  });
}

it("a found folder becomes the text; the latest drop wins over a late earlier answer", async () => {
  await drop([fileItem("a.ARW"), folderItem("Shoot2024")]);
  await drop([folderItem("Other")]);
  expect(pending.map((p) => p.folderName)).toEqual(["Shoot2024", "Other"]);
  expect(view.container.textContent).toContain("Finding folder…");
  await answer(1, { resolved: false, path: null, candidates: ["/m/Other", "/n/Other"] });
  await answer(0, { resolved: true, path: "/home/u/Shoot2024", candidates: [] });
  expect($("value").textContent).toBe("/m/Other");
  expect(view.container.textContent).toContain("✓ Folder found — ready to delete");
});

it("dropping lone files finds nothing and keeps the text; typing clears the status", async () => {
  await drop([fileItem("a.ARW"), fileItem("b.ARW")]);
  expect(pending).toHaveLength(0);
  expect(view.container.textContent).toContain(
    "Could not auto-detect path. Type it manually below.",
  );
  const input = $("folder-input") as HTMLInputElement;
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, "/x");
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
  expect($("value").textContent).toBe("/x");
  expect(view.container.textContent).not.toContain("Could not auto-detect");
  const clear = Array.from(view.container.querySelectorAll("button")).find(
    (b) => b.textContent === "clear",
  )!;
  await act(async () => clear.click());
  expect($("value").textContent).toBe("");
  expect(
    Array.from(view.container.querySelectorAll("button")).some((b) => b.textContent === "clear"),
  ).toBe(false);
});

it("a search that finds nothing shows the not-found line", async () => {
  await drop([folderItem("Nope")]);
  await answer(0, { resolved: false, path: null, candidates: [] });
  expect(view.container.textContent).toContain("Could not auto-detect path.");
  expect($("value").textContent).toBe("");
});
