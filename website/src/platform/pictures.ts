// Decoded pictures the page is done with.

/**
 * Lets the web view drop a decoded picture now rather than when the element is collected. An
 * element holds its picture (megabytes of pixels) until the script engine collects it, which it
 * does only under pressure on its own heap: without its source, the picture goes at once
 * unless something on screen still shows it.
 */
export function releasePicture(picture: HTMLImageElement): void {
  if (typeof picture.removeAttribute === "function") picture.removeAttribute("src");
}

/** A ref for an <img> that releases its picture once the element leaves the page. */
export function releaseOnDetach(picture: HTMLImageElement | null): (() => void) | undefined {
  return picture === null ? undefined : () => releasePicture(picture);
}
