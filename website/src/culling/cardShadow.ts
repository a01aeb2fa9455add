// The cards' soft black shadows, drawn from a picture made once instead of blurred anew.
//
// Without a GPU the web view blurs a box-shadow on every paint of the card: the two 60 px
// shadows of the front and back cards cost about 10 ms of every frame that shows a new card.
// The same shadow, blurred once on a canvas by the same engine, is laid around each card as a
// nine-part border image: corners as drawn, edges stretched along the card's sides (a blurred
// straight edge is the same all along). The picture matches the box-shadow to a few levels
// of 255; the end-to-end tests compare the two in the real window.

/** The shadow under both cards: 20 px down, 60 px of blur, the card's 16 px corners. */
export const cardShadow = { offsetY: 20, blur: 60, cornerRadius: 16 } as const;
export const backShadowOpacity = 0.4;
export const frontShadowOpacity = 0.5;

/**
 * Where the shadow reaches beyond each side of the card (the blur, moved by the offset), and
 * how far into the card each cut of the picture goes: past the corner's rounding and the
 * reach of the blur, so that between the cuts the shadow no longer changes along the side.
 */
export const shadowOutset = {
  top: cardShadow.blur - cardShadow.offsetY,
  right: cardShadow.blur,
  bottom: cardShadow.blur + cardShadow.offsetY,
  left: cardShadow.blur,
} as const;
const inset = 140;
// The card drawn on the canvas; its straight middle parts are what the edges stretch.
const sampleCard = 400;

type Side = keyof typeof shadowOutset;
const sides: readonly Side[] = ["top", "right", "bottom", "left"];

/**
 * Where the border image is cut on each side, in CSS pixels, in CSS order top, right, bottom,
 * left: the widths it is drawn at, and its cuts once multiplied by the picture's scale.
 */
export function shadowSlices(): number[] {
  return sides.map((side) => shadowOutset[side] + inset);
}

/**
 * The shadow of a `sampleCard` square card with the given opacity, drawn at `scale` picture
 * pixels per CSS pixel, as a PNG data address, or null where the page cannot draw on a
 * canvas. Outside the card it is the blurred shadow; inside the card's rounded outline it is
 * clear, as a box-shadow is.
 */
export function shadowPicture(
  opacity: number,
  scale: number,
  doc: Document = document,
): string | null {
  const canvas = doc.createElement("canvas");
  canvas.width = scale * (shadowOutset.left + sampleCard + shadowOutset.right);
  canvas.height = scale * (shadowOutset.top + sampleCard + shadowOutset.bottom);
  const context = canvas.getContext?.("2d");
  if (!context || typeof context.roundRect !== "function") {
    return null;
  }
  const card = (x: number) => {
    const side = scale * sampleCard;
    context.beginPath();
    context.roundRect(x, scale * shadowOutset.top, side, side, scale * cardShadow.cornerRadius);
    context.fill();
  };
  // The card itself is drawn far off the canvas, so that only its shadow lands on it. A
  // canvas shadow's blur and offset are in picture pixels.
  const away = 2 * canvas.width;
  context.shadowColor = `rgba(0, 0, 0, ${opacity})`;
  context.shadowBlur = scale * cardShadow.blur;
  context.shadowOffsetX = away;
  context.shadowOffsetY = scale * cardShadow.offsetY;
  card(scale * shadowOutset.left - away);
  context.shadowColor = "transparent";
  context.globalCompositeOperation = "destination-out";
  card(scale * shadowOutset.left);
  return canvas.toDataURL("image/png");
}

/** Marks the root once both pictures are made; the stylesheet then draws shadows from them. */
export const shadowPicturesAttribute = "data-card-shadow-pictures";

/** Makes the two shadow pictures and hands them to the stylesheet; once per page. */
export function installCardShadows(doc: Document = document): boolean {
  const root = doc.documentElement;
  if (root.hasAttribute(shadowPicturesAttribute)) {
    return true;
  }
  // Sharp on a dense screen too; the cuts are counted in picture pixels.
  const scale = Math.max(1, Math.round(doc.defaultView?.devicePixelRatio ?? 1));
  const back = shadowPicture(backShadowOpacity, scale, doc);
  const front = shadowPicture(frontShadowOpacity, scale, doc);
  if (back === null || front === null) {
    return false;
  }
  const px = (values: number[]) => values.map((value) => `${value}px`).join(" ");
  const slices = shadowSlices();
  root.style.setProperty("--card-shadow-back", `url("${back}")`);
  root.style.setProperty("--card-shadow-front", `url("${front}")`);
  root.style.setProperty("--card-shadow-slice", slices.map((slice) => slice * scale).join(" "));
  root.style.setProperty("--card-shadow-width", px(slices));
  root.style.setProperty("--card-shadow-outset", px(sides.map((side) => shadowOutset[side])));
  root.setAttribute(shadowPicturesAttribute, "");
  predecode(back, front);
  return true;
}

// The pictures decoded now, while nothing waits, and held: the first card's frame then draws
// them instead of decoding them.
const held: HTMLImageElement[] = [];
function predecode(...sources: string[]): void {
  if (typeof Image === "undefined") return;
  for (const source of sources) {
    const image = new Image();
    image.src = source;
    held.push(image);
    void image.decode?.().catch(() => undefined);
  }
}
