// @vitest-environment jsdom
import { act } from "react";
import { expect, it } from "vitest";
import { freshDomRoot } from "../testing/domRoot";
import { ResumeBar } from "./ResumeBar";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const view = freshDomRoot();
const $ = (id: string) =>
  view.container.querySelector(`[data-testid="${id}"]`) as HTMLElement | null;

it("asks before starting fresh, with the decisions it forgets; Cancel keeps them", async () => {
  let fresh = 0;
  await act(async () =>
    view.root.render(
      <ResumeBar
        decided={312}
        count={2400}
        currentlyDecided={315}
        onStartFresh={() => (fresh += 1)}
      />,
    ),
  );
  expect($("resume-text")?.textContent).toBe("Resumed · 312 of 2,400 decided");
  await act(async () => $("start-fresh")?.click());
  expect($("start-fresh-question")?.textContent).toBe(
    "Start fresh? 315 decisions will be forgotten.",
  );
  expect($("start-fresh-confirm")?.textContent).toBe("Start fresh");
  expect($("start-fresh-cancel")?.textContent).toBe("Cancel");
  await act(async () => $("start-fresh-cancel")?.click());
  expect(fresh).toBe(0);
  expect($("resume-text")).not.toBeNull();

  await act(async () => $("start-fresh")?.click());
  await act(async () => $("start-fresh-confirm")?.click());
  expect(fresh).toBe(1);
});

it("Escape is the question's Cancel", async () => {
  let fresh = 0;
  await act(async () =>
    view.root.render(
      <ResumeBar decided={1} count={3} currentlyDecided={1} onStartFresh={() => (fresh += 1)} />,
    ),
  );
  await act(async () => $("start-fresh")?.click());
  expect($("start-fresh-question")?.textContent).toBe("Start fresh? 1 decision will be forgotten.");
  await act(async () => {
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
  });
  expect($("start-fresh-question")).toBeNull();
  expect($("resume-text")).not.toBeNull();
  expect(fresh).toBe(0);
});
