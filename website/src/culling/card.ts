// Swipe card arithmetic: how far a drag has gone, what a release decides, how a picture fits.

import type { Decision, Removal } from "../session/types";
import { extensionOf } from "../session/raw";
import { copyKindOf, type CopyKind } from "../previews/previewUrl";

export const decideDistance = 90;
export const stampDistance = 30;
export const fullStrengthDistance = 100;
export const horizontalFollow = 0.4;
export const decisionDelayMs = 340;
export const flyTurnPerPixel = 0.05;

export interface Strengths {
  keep: number;
  delete: number;
}

export function strengths(y: number): Strengths {
  const strength = Math.min(Math.abs(y) / fullStrengthDistance, 1);
  return {
    keep: y < -stampDistance ? strength : 0,
    delete: y > stampDistance ? strength : 0,
  };
}

/** The decision of a release at vertical offset y, or null when the card returns to rest. */
export function releaseDecision(y: number): Decision | null {
  if (y < -decideDistance) {
    return "keep";
  }
  return y > decideDistance ? "delete" : null;
}

/** What a card, a list row and the inspector say of a file this window took away. */
export const removalTexts: Record<Removal, string> = {
  trash: "Moved to Trash",
  deleted: "Deleted",
};

/** Upper-case extension label: photo.final.cr3 → CR3. */
export function extensionLabel(filename: string): string {
  return extensionOf(filename).toUpperCase();
}

/**
 * The drawn size of a picture scaled to fit the box, aspect kept: a large one shrunk, a small
 * camera preview (160 × 120) enlarged to fill the card. For 90° and 270° the limits swap, so
 * that the turned picture fits.
 */
export function fitSize(
  natural: { w: number; h: number },
  box: { w: number; h: number },
  rotation: number,
): { w: number; h: number } {
  const turned = rotation === 90 || rotation === 270;
  const maxW = turned ? box.h : box.w;
  const maxH = turned ? box.w : box.h;
  if (natural.w <= 0 || natural.h <= 0) {
    return { w: 0, h: 0 };
  }
  const scale = Math.min(maxW / natural.w, maxH / natural.h);
  return { w: natural.w * scale, h: natural.h * scale };
}

/**
 * The longest box, in screen pixels, that each copy of a preview fills with a pixel per screen
 * pixel: the display copy's long side, and the least the backend makes a card copy (it
 * reduces to 1600 pixels, never below three quarters of that).
 */
export const copyServes: Record<CopyKind, number> = { display: 2400, card: 1200 };

/** The box's long side in screen pixels. */
function screenLongSide(box: { w: number; h: number }, pixelRatio: number): number {
  return Math.max(box.w, box.h) * pixelRatio;
}

/**
 * The picture a card draws: the preview's reduced copy when that copy still has a pixel for
 * every screen pixel of the box (so the card looks as it would with the full preview), else
 * the preview itself.
 */
export function cardPicture(
  url: string | null,
  displayUrl: string | null | undefined,
  box: { w: number; h: number },
  pixelRatio: number,
): string | null {
  if (url === null || !displayUrl) {
    return url;
  }
  return screenLongSide(box, pixelRatio) <= copyServes[copyKindOf(displayUrl)] ? displayUrl : url;
}

/**
 * The copy to ask for a card box: the card copy where it fills the box (a quarter of the
 * display copy's pixels to decode, paint and hold), else the display copy.
 */
export function copyKindFor(box: { w: number; h: number }, pixelRatio: number): CopyKind {
  return screenLongSide(box, pixelRatio) <= copyServes.card ? "card" : "display";
}

// The front card's box as last laid out, in CSS pixels; null before a card has been laid out.
let cardBox: { w: number; h: number } | null = null;

/** Notes the front card's box, which the copies asked from now on are chosen for. */
export function noteCardBox(box: { w: number; h: number } | null): void {
  cardBox = box;
}

/**
 * The copy to ask for the cards now: for the front card's box, or before one is laid out for
 * the largest the box can be in this window (the stage is the window less its two side
 * columns of 208 and 224 pixels).
 */
export function cardCopyKind(
  pixelRatio = window.devicePixelRatio || 1,
  view = { w: window.innerWidth, h: window.innerHeight },
): CopyKind {
  return copyKindFor(cardBox ?? { w: view.w - 432, h: view.h }, pixelRatio);
}

/**
 * The front card's shadow with its keep and delete glows; the glow colours never change. The
 * black shadow comes from the stylesheet, which draws it from a picture where it can.
 */
export function frontShadow(s: Strengths): string {
  const layers = ["var(--card-front-shadow)"];
  if (s.keep > 0) {
    layers.push(`0 0 80px rgba(34, 197, 94, ${0.5 * s.keep})`);
  }
  if (s.delete > 0) {
    layers.push(`0 0 80px rgba(239, 68, 68, ${0.5 * s.delete})`);
  }
  return layers.join(", ");
}
