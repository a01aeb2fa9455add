import { describe, expect, it } from "vitest";
import {
  doubleClickStep,
  noZoom,
  offsetFromCentre,
  panMove,
  panStart,
  wheelStep,
  zoomPercent,
} from "./zoom";

describe("wheel zoom", () => {
  it("zooms in about the pointer: the point under it stays put", () => {
    expect(wheelStep(noZoom, 0, 0, -1)).toEqual({ zoom: 1.18, panX: 0, panY: 0 });
    const s = wheelStep(noZoom, 100, 0, -120);
    expect(s.zoom).toBe(1.18);
    expect(s.panX).toBeCloseTo(-18);
    // A purely sideways scroll (delta 0) zooms in too.
    expect(wheelStep(noZoom, 0, 0, 0).zoom).toBe(1.18);
  });

  it("one step in and one out stay zoomed at 1.003; another step out resets", () => {
    const back = wheelStep(wheelStep(noZoom, 40, 30, -1), 40, 30, 1);
    expect(back.zoom).toBeCloseTo(1.003);
    expect(zoomPercent(back.zoom)).toBe("100%");
    expect(wheelStep(back, 40, 30, 1)).toEqual(noZoom);
  });

  it("caps at 8 without moving the picture, and reaches 8 from 7.5", () => {
    const top = { zoom: 8, panX: 12, panY: -7 };
    expect(wheelStep(top, 300, 200, -1)).toEqual(top);
    expect(wheelStep({ zoom: 7.5, panX: 0, panY: 0 }, 0, 0, -1).zoom).toBe(8);
    let s = noZoom;
    for (let i = 0; i < 13; i++) s = wheelStep(s, 0, 0, -1);
    expect(s.zoom).toBe(8);
  });
});

describe("double-click and pan", () => {
  it("toggles between 1 and 2.5 about the pointer", () => {
    const { x, y } = offsetFromCentre(350, 300, { left: 0, top: 0, width: 800, height: 600 });
    const zoomed = doubleClickStep(noZoom, x, y);
    expect(zoomed).toEqual({ zoom: 2.5, panX: 75, panY: -0 });
    expect(doubleClickStep(zoomed, 999, 999)).toEqual(noZoom);
  });

  it("pans by the pointer's way from the press, without bounds", () => {
    const state = { zoom: 2, panX: 10, panY: 20 };
    const gesture = panStart(state, 100, 100);
    expect(panMove(state, gesture, 1100, 50)).toEqual({ zoom: 2, panX: 1010, panY: -30 });
    expect(panMove(state, { ...gesture, active: false }, 0, 0)).toBe(state);
  });
});
