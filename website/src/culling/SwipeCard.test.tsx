// @vitest-environment jsdom
import { act } from "react";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { freshDomRoot } from "../testing/domRoot";
import { SwipeCard, type SwipeCardProps } from "./SwipeCard";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// jsdom lays nothing out: every card box measures 600 × 400.
const box = { w: 600, h: 400 };
const sizes = ["clientWidth", "clientHeight"] as const;
const saved = sizes.map((name) => Object.getOwnPropertyDescriptor(HTMLElement.prototype, name));
beforeAll(() => {
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  };
  Object.defineProperty(HTMLElement.prototype, "clientWidth", {
    get: () => box.w,
    configurable: true,
  });
  Object.defineProperty(HTMLElement.prototype, "clientHeight", {
    get: () => box.h,
    configurable: true,
  });
});
afterAll(() => {
  sizes.forEach((name, i) => {
    const descriptor = saved[i];
    if (descriptor) Object.defineProperty(HTMLElement.prototype, name, descriptor);
    else Reflect.deleteProperty(HTMLElement.prototype, name);
  });
});

const view = freshDomRoot();

function decodedOf(pictures: Record<string, [number, number]>) {
  return (url: string) => {
    const size = pictures[url];
    return size ? ({ naturalWidth: size[0], naturalHeight: size[1] } as HTMLImageElement) : null;
  };
}

function showCard(props: Partial<SwipeCardProps>) {
  act(() =>
    view.root.render(
      <SwipeCard
        url="blob:a"
        filename="a.NEF"
        isRaw
        loading={false}
        error={null}
        rotation={0}
        decision={null}
        {...props}
      />,
    ),
  );
  return view.container.querySelector("img") as HTMLImageElement;
}

function load(img: HTMLImageElement, width: number, height: number) {
  Object.defineProperty(img, "naturalWidth", { value: width, configurable: true });
  Object.defineProperty(img, "naturalHeight", { value: height, configurable: true });
  act(() => {
    img.dispatchEvent(new Event("load"));
  });
}

const drawnSize = (img: HTMLImageElement) => [img.style.width, img.style.height];

describe("the card's picture size", () => {
  it.each([
    { case: "landscape", rotation: 0, natural: [3000, 2000], drawn: ["600px", "400px"] },
    { case: "portrait", rotation: 0, natural: [2000, 4000], drawn: ["200px", "400px"] },
    {
      case: "turned a quarter",
      rotation: 90,
      natural: [3000, 1500],
      drawn: ["400px", "200px"],
    },
    { case: "smaller than the box", rotation: 0, natural: [300, 200], drawn: ["300px", "200px"] },
  ])(
    "is fitted before the picture loads when it is already decoded ($case)",
    ({ rotation, natural, drawn }) => {
      const img = showCard({
        rotation,
        decodedPicture: decodedOf({ "blob:a": natural as [number, number] }),
      });
      expect(drawnSize(img)).toEqual(drawn);
    },
  );

  it("waits for the load event when the picture is not decoded, then fits it", () => {
    const img = showCard({ decodedPicture: decodedOf({}) });
    expect(drawnSize(img)).toEqual(["", ""]);
    expect([img.style.maxWidth, img.style.maxHeight]).toEqual(["600px", "400px"]);
    load(img, 1200, 1200);
    expect(drawnSize(img)).toEqual(["400px", "400px"]);
  });

  it("takes the loaded size over a decoded copy's, and forgets it when the picture changes", () => {
    const decodedPicture = decodedOf({ "blob:a": [3000, 2000], "blob:b": [2000, 4000] });
    const img = showCard({ decodedPicture });
    load(img, 300, 300);
    expect(drawnSize(img)).toEqual(["300px", "300px"]);
    const next = showCard({ url: "blob:b", decodedPicture });
    expect(drawnSize(next)).toEqual(["200px", "400px"]);
  });
});
