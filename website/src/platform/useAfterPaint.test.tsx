// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useAfterPaint } from "./useAfterPaint";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let shown: string[] = [];
function Reader({ value }: { value: string }) {
  shown.push(useAfterPaint(value));
  return null;
}

describe("useAfterPaint", () => {
  let root: Root;
  const render = (value: string) => act(() => root.render(<Reader value={value} />));
  const paint = () => act(() => vi.advanceTimersByTime(60));
  const last = () => shown[shown.length - 1];

  beforeEach(() => {
    vi.useFakeTimers();
    shown = [];
    root = createRoot(document.createElement("div"));
  });
  afterEach(() => {
    act(() => root.unmount());
    vi.useRealTimers();
  });

  it("shows the first value at once and a new one only after the next paint", async () => {
    await render("a");
    expect(last()).toBe("a");
    await render("b");
    expect(last()).toBe("a");
    await paint();
    expect(last()).toBe("b");
  });

  it("hands on the latest of several changes at the next paint", async () => {
    await render("a");
    await render("b");
    await render("c");
    expect(last()).toBe("a");
    await paint();
    expect(last()).toBe("c");
    expect(shown).not.toContain("b");
  });

  it("keeps up with a value that changes more often than the window paints", async () => {
    await render("v0");
    for (let step = 1; step <= 6; step++) {
      await render(`v${step}`);
      await act(() => vi.advanceTimersByTime(30));
    }
    expect(new Set(shown).size).toBeGreaterThanOrEqual(3);
    await paint();
    expect(last()).toBe("v6");
  });
});
