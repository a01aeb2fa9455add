// Swipe card arithmetic: how far a drag has gone, what a release decides, how a picture fits.

import type { Decision, Removal } from "../session/types";
import { extensionOf } from "../session/raw";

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
 * The drawn size of a picture shrunk (never enlarged) to fit the box, aspect kept. For 90°
 * and 270° the limits swap, so that the turned picture fits.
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
  const scale = Math.min(1, maxW / natural.w, maxH / natural.h);
  return { w: natural.w * scale, h: natural.h * scale };
}

/** The long side of a preview's display copy, as the backend makes it. */
export const displayLongSide = 2400;

/**
 * The picture a card draws: the preview's display copy when that copy still has a pixel for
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
  return Math.max(box.w, box.h) * pixelRatio <= displayLongSide ? displayUrl : url;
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
