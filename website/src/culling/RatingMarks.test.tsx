// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FileLists } from "../review/FileLists";
import { groupPhotos } from "../review/reviewLogic";
import type { Photo } from "../session/types";
import { freshDomRoot } from "../testing/domRoot";
import { ControlBar } from "./ControlBar";
import { PhotoList } from "./PhotoList";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const view = freshDomRoot();
const all = (selector: string, within: ParentNode = view.container) =>
  Array.from(within.querySelectorAll<HTMLElement>(selector));
const one = (selector: string, within: ParentNode = view.container) =>
  within.querySelector<HTMLElement>(selector);

function photo(name: string, marks: Partial<Photo> = {}): Photo {
  return {
    file: { name, type: "", size: 0 },
    filePath: `/shoot/${name}`,
    fileSize: 1000,
    url: null,
    isRaw: true,
    decision: null,
    loading: false,
    error: null,
    ...marks,
  };
}

function caption(shown: Photo, starsLine: boolean) {
  act(() =>
    view.root.render(
      <ControlBar
        photo={shown}
        index={0}
        count={1}
        rotation={0}
        flashId={null}
        run={() => {}}
        starsLine={starsLine}
      />,
    ),
  );
  return one(".ws-caption") as HTMLElement;
}

describe("the caption", () => {
  it("shows the stars under the caption line, the empty ones faint, and the label's dot", () => {
    const shown = caption(photo("a.nef", { decision: "keep", stars: 3, label: "red" }), true);
    expect(one('[data-testid="caption-stars"]', shown)?.textContent).toBe("★★★☆☆");
    expect(one(".stars__empty", shown)?.textContent).toBe("☆☆");
    expect(one('[data-testid="stars"]', shown)?.getAttribute("aria-label")).toBe("3 stars");
    const dot = one(".ws-caption__name [data-testid='label-dot']", shown);
    expect(dot?.dataset.label).toBe("red");
    expect(dot?.className).toBe("label-dot label-dot--red");
    expect(one(".ws-caption__name", shown)?.textContent).toBe("a.nef");
  });

  it("keeps an empty line for a photo without stars while the session has some", () => {
    const shown = caption(photo("a.nef", { decision: "keep", stars: 0, label: null }), true);
    expect(one('[data-testid="caption-stars"]', shown)?.innerHTML).toBe("");
    expect(one('[data-testid="label-dot"]', shown)).toBeNull();
  });

  it("is as it always was for a photo without stars or label in a session without stars", () => {
    const plain = caption(photo("a.nef"), false).outerHTML;
    const cleared = caption(photo("a.nef", { stars: 0, label: null }), false).outerHTML;
    expect(cleared).toBe(plain);
    expect(plain).toBe(
      '<div class="ws-caption"><div class="ws-caption__name">a.nef</div>' +
        '<div class="ws-caption__line" data-testid="caption-line">1 KB · NEF · 1 of 1</div></div>',
    );
  });
});

describe("the photo list's rows", () => {
  // The list draws the rows its box has room for: jsdom lays nothing out, so it is given one.
  beforeEach(() => {
    vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(440);
  });
  afterEach(() => {
    vi.restoreAllMocks();
  });

  function rows(photos: Photo[]) {
    act(() =>
      view.root.render(
        <PhotoList
          photos={photos}
          index={0}
          counts={{ keep: 0, delete: 0, star: 0 }}
          onSelect={() => {}}
        />,
      ),
    );
    return all(".ws-row");
  }

  it("show the photo's own stars and label, and another app's where the photo has none", () => {
    const [own, hinted, both, plain] = rows([
      photo("a.nef", { decision: "keep", stars: 4, label: "blue" }),
      photo("b.nef", { sidecarHint: { rating: "3", label: "Purple" } }),
      photo("c.nef", {
        decision: "star",
        stars: 2,
        label: "green",
        sidecarHint: { rating: "5", label: "Red" },
      }),
      photo("d.nef"),
    ]);
    expect(one('[data-testid="stars"]', own!)?.textContent).toBe("★★★★");
    expect(one('[data-testid="label-dot"]', own!)?.dataset.label).toBe("blue");

    expect(one('[data-testid="stars"]', hinted!)).toBeNull();
    expect(one('[data-testid="stars-hint"]', hinted!)?.textContent).toBe("★★★");
    expect(one('[data-testid="stars-hint"]', hinted!)?.title).toBe(
      "Rated 3 stars in another photo app",
    );
    const ring = one('[data-testid="label-hint"]', hinted!);
    expect(ring?.title).toBe("Labelled Purple in another photo app");
    expect(ring?.className).toBe("label-ring");

    expect(one('[data-testid="stars"]', both!)?.textContent).toBe("★★");
    expect(one('[data-testid="stars-hint"]', both!)).toBeNull();
    expect(one('[data-testid="label-hint"]', both!)).toBeNull();
    expect(one('[data-testid="label-dot"]', both!)?.dataset.label).toBe("green");

    expect(all(".stars, .label-dot, .label-ring", plain!)).toEqual([]);
  });

  it("give a hint's label of the four its colour", () => {
    const [row] = rows([photo("a.nef", { sidecarHint: { rating: null, label: "Yellow" } })]);
    expect(one('[data-testid="label-hint"]', row!)?.className).toBe(
      "label-ring label-ring--yellow",
    );
  });
});

describe("the review lists", () => {
  it("show each photo's stars beside its name, and nothing for none", () => {
    const photos = [
      photo("a.nef", { decision: "star", stars: 5 }),
      photo("b.nef", { decision: "keep", stars: 1 }),
      photo("c.nef", { decision: "keep" }),
    ];
    act(() => view.root.render(<FileLists groups={groupPhotos(photos)} />));
    const rowStars = (kind: string) =>
      all(`[data-testid="review-list-${kind}"] .review-list-row`).map(
        (row) => one('[data-testid="stars"]', row)?.textContent ?? "",
      );
    expect(rowStars("star")).toEqual(["★★★★★"]);
    expect(rowStars("keep")).toEqual(["★☆☆☆☆", ""]);
  });
});
