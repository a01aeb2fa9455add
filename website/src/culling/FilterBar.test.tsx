// @vitest-environment jsdom
import { act } from "react";
import { expect, it } from "vitest";
import { countFilters, showAll, type PhotoFilter } from "../session/filters";
import { freshDomRoot } from "../testing/domRoot";
import { FilterBar, FilterEmpty } from "./FilterBar";
import { counterText } from "./Header";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const view = freshDomRoot();
const $ = (id: string) => view.container.querySelector(`[data-testid="${id}"]`) as HTMLElement;

const counts = countFilters([
  { decision: null, stars: 0, label: null },
  { decision: "keep", stars: 3, label: "red" },
  { decision: "keep", stars: 1, label: "blue" },
  { decision: "star", stars: 5, label: "red" },
  { decision: "delete", stars: 0, label: null },
  { decision: null, stars: 0, label: "green", removed: "trash" },
]);

async function show(filter: PhotoFilter) {
  const chosen: PhotoFilter[] = [];
  await act(async () =>
    view.root.render(
      <FilterBar filter={filter} counts={counts} onChange={(f) => chosen.push(f)} />,
    ),
  );
  return chosen;
}

it("shows each choice with its count over the session, the chosen ones marked", async () => {
  await show({ decision: "keeps", minStars: 1, labels: ["red"] });
  const texts = ["all", "undecided", "keeps", "favourites", "rejected"].map(
    (value) => $(`filter-${value}`).textContent,
  );
  expect(texts).toEqual(["All5", "Undecided1", "Keeps2", "Favourites1", "Rejected1"]);
  expect($("filter-keeps").getAttribute("aria-checked")).toBe("true");
  expect($("filter-all").getAttribute("aria-checked")).toBe("false");
  const options = [...($("filter-stars") as HTMLSelectElement).options].map((o) => o.textContent);
  expect(options).toEqual([
    "Any stars · 5",
    "1+ ★ · 3",
    "2+ ★ · 2",
    "3+ ★ · 2",
    "4+ ★ · 1",
    "5+ ★ · 1",
  ]);
  expect(($("filter-stars") as HTMLSelectElement).value).toBe("1");
  expect(["red", "yellow", "green", "blue"].map((l) => $(`filter-label-${l}`).textContent)).toEqual(
    ["2", "0", "0", "1"],
  );
  expect($("filter-label-red").getAttribute("aria-pressed")).toBe("true");
  expect($("filter-label-blue").getAttribute("aria-pressed")).toBe("false");
});

it("chooses one decision filter at a time and keeps the other filters with it", async () => {
  const chosen = await show({ decision: "keeps", minStars: 2, labels: ["blue"] });
  await act(async () => $("filter-rejected").click());
  expect(chosen).toEqual([{ decision: "rejected", minStars: 2, labels: ["blue"] }]);
});

it("sets the fewest stars", async () => {
  const chosen = await show(showAll);
  const select = $("filter-stars") as HTMLSelectElement;
  await act(async () => {
    select.value = "4";
    select.dispatchEvent(new Event("change", { bubbles: true }));
  });
  expect(chosen).toEqual([{ ...showAll, minStars: 4 }]);
});

it("adds a label to those chosen and takes a chosen one away", async () => {
  const chosen = await show({ ...showAll, labels: ["blue"] });
  await act(async () => $("filter-label-red").click());
  await act(async () => $("filter-label-blue").click());
  expect(chosen).toEqual([
    { ...showAll, labels: ["red", "blue"] },
    { ...showAll, labels: [] },
  ]);
});

it("says that no photo matches, and shows all again", async () => {
  const chosen: PhotoFilter[] = [];
  await act(async () => view.root.render(<FilterEmpty onShowAll={(f) => chosen.push(f)} />));
  expect($("filter-empty").textContent).toContain("No photos match the filters");
  await act(async () => view.container.querySelector("button")?.click());
  expect(chosen).toEqual([showAll]);
});

it("counts the place among the photos shown, and from how many they were filtered", () => {
  expect(counterText(2, 41, 600)).toBe("3 / 41 · filtered from 600");
  expect(counterText(2, 600, null)).toBe("3 / 600");
  expect(counterText(41, 41, null)).toBe("41 / 41");
  expect(counterText(0, 0, 600)).toBe("0 / 0 · filtered from 600");
});
