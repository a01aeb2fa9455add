// Golden screenshots: the window's pixels, once the screen is at rest, compared with pictures
// kept in e2e/goldens/. VELMORA_ACCEPT_GOLDENS=1 writes the pictures instead, after an
// intended change to how a screen looks.
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import pixelmatch from "pixelmatch";
import { PNG } from "pngjs";
import { repoRoot, screenshotDir } from "./app.mjs";
import { nextFrame, paintedPixels, sendInput } from "./page.mjs";
import { pngOfXwd, stillWindow, velmoraWindow, xdotool } from "./x11.mjs";

export const goldenDir = join(repoRoot, "e2e/goldens");
export const acceptingGoldens = process.env.VELMORA_ACCEPT_GOLDENS === "1";
export const acceptCommand = "VELMORA_ACCEPT_GOLDENS=1 node e2e/run.mjs goldens";

/**
 * How far a screen may stray from its golden. A pixel differs when its colour is further than
 * `pixelThreshold` from the golden's (pixelmatch's OKLab distance, 1 being black against white;
 * the edges of anti-aliased glyphs are not counted), and the screen matches while at most
 * `allowedFraction` of its pixels differ.
 */
export const tolerance = { pixelThreshold: 0.1, allowedFraction: 0.0001 };

/**
 * Waits until the screen has nothing left to draw: no spinner, every picture loaded and
 * decoded, every font face loaded, no text caret blinking, and (when given) the script
 * `ready` holding.
 */
export async function screenAtRest(app, ready = "return true") {
  await app.waitFor(
    `const pictures = [...document.images];
     const loaded = pictures.every((img) => img.complete && img.naturalWidth > 0);
     return loaded && !document.querySelector(".spinner") && (() => { ${ready} })();`,
    { timeout: 30000 },
  );
  await app.driver.executeAsyncScript(
    `const done = arguments[0];
     document.activeElement?.blur?.();
     const pictures = [...document.images].map((img) => img.decode().catch(() => {}));
     Promise.all([document.fonts.ready, ...pictures]).then(() => done());`,
  );
}

/**
 * Moves the pointer to the window's bottom-right corner, so that what it hovers is the same
 * on every run, and waits until the page has handled the move.
 */
async function parkPointer(app) {
  const [width, height] = await app.driver.executeScript(
    "return [window.innerWidth, window.innerHeight]",
  );
  const [x, y] = [width - 1, height - 1];
  if (xdotool("getmouselocation").startsWith(`x:${x} y:${y} `)) return;
  await sendInput(app, "pointermove", "mousemove", x, y);
}

/** The window's pixels as a PNG once every change is drawn and the window is still. */
async function stillScreen(app) {
  await parkPointer(app);
  await paintedPixels(app);
  // The paint mark is gone again; wait until that, and any fading scrollbar, is drawn.
  await nextFrame(app);
  return pngOfXwd(await stillWindow(await velmoraWindow(), { quiet: 300 }));
}

/** The part `clip` ({ x, y, width, height }, window pixels) of a PNG, or all of it. */
function cropped(pngBytes, clip) {
  const whole = PNG.sync.read(pngBytes);
  if (!clip) return whole;
  const part = new PNG({ width: clip.width, height: clip.height });
  PNG.bitblt(whole, part, clip.x, clip.y, clip.width, clip.height, 0, 0);
  return part;
}

/** The boxes of the elements `css` selects, in whole window pixels. */
function boxesOf(app, css) {
  return app.driver.executeScript(
    `return [...document.querySelectorAll(arguments[0])].map((element) => {
       const r = element.getBoundingClientRect();
       const x = Math.floor(r.left), y = Math.floor(r.top);
       return { x, y, width: Math.ceil(r.right) - x, height: Math.ceil(r.bottom) - y };
     });`,
    css,
  );
}

/** The box of the element `css` selects, in whole window pixels. */
export async function boxOf(app, css) {
  const [box] = await boxesOf(app, css);
  if (!box) throw new Error(`nothing on the page matches ${css}`);
  return box;
}

/** One byte per pixel of a `width` x `height` picture at `origin`: 1 inside any of `boxes`. */
function maskOf(boxes, width, height, origin = { x: 0, y: 0 }) {
  const mask = new Uint8Array(width * height);
  for (const box of boxes) {
    const left = Math.max(0, box.x - origin.x);
    const right = Math.min(width, box.x - origin.x + box.width);
    const top = Math.max(0, box.y - origin.y);
    const bottom = Math.min(height, box.y - origin.y + box.height);
    for (let y = top; y < bottom; y++) mask.fill(1, y * width + left, y * width + right);
  }
  return mask;
}

/**
 * Compares two pictures, leaving out the pixels `ignored` marks; returns how many pixels
 * differ, out of how many, and a picture of the differences (the golden faded, differing
 * pixels in red).
 */
export function comparePictures(golden, actual, ignored = null) {
  const { width, height } = golden;
  const diff = new PNG({ width, height });
  const differing = pixelmatch(golden.data, actual.data, diff.data, width, height, {
    threshold: tolerance.pixelThreshold,
    ...(ignored ? { ignoreMask: ignored } : {}),
  });
  const left = ignored ? ignored.reduce((sum, skip) => sum + skip, 0) : 0;
  return { differing, total: width * height - left, diff };
}

const writePng = (file, picture) => writeFileSync(file, PNG.sync.write(picture));

/**
 * The screen (or the part `clip`) once at rest, and a mask of the elements the selector
 * `ignore` matches.
 */
export async function capture(app, { clip, ignore } = {}) {
  const actual = cropped(await stillScreen(app), clip);
  const ignored = ignore
    ? maskOf(await boxesOf(app, ignore), actual.width, actual.height, clip)
    : null;
  return { actual, ignored };
}

/** The golden `name`, as pngjs reads it. */
export const readGolden = (name) => PNG.sync.read(readFileSync(join(goldenDir, `${name}.png`)));

/** Whether `differing` of `total` pixels is more than a screen may differ. */
export const tooDifferent = ({ differing, total }) => differing > tolerance.allowedFraction * total;

/**
 * Captures the screen (or the part `clip`) and compares it with the golden `name`.png, leaving
 * out the elements the selector `ignore` matches; throws when they differ by more than the
 * tolerance, having written `name`-actual.png and `name`-diff.png to e2e/screenshots/. Under
 * VELMORA_ACCEPT_GOLDENS=1 the capture becomes the golden. The capture is saved as
 * e2e/screenshots/`name`.png either way.
 */
export async function matchGolden(app, name, options = {}) {
  const { actual, ignored } = await capture(app, options);
  mkdirSync(screenshotDir, { recursive: true });
  writePng(join(screenshotDir, `${name}.png`), actual);
  const actualFile = join(screenshotDir, `${name}-actual.png`);
  const diffFile = join(screenshotDir, `${name}-diff.png`);
  rmSync(actualFile, { force: true });
  rmSync(diffFile, { force: true });
  const goldenFile = join(goldenDir, `${name}.png`);
  if (acceptingGoldens) {
    mkdirSync(goldenDir, { recursive: true });
    writeFileSync(goldenFile, PNG.sync.write(actual, { deflateLevel: 9 }));
    console.log(`accepted golden ${goldenFile}`);
    return null;
  }
  if (!existsSync(goldenFile)) {
    writePng(actualFile, actual);
    throw new Error(
      `no golden ${goldenFile}; the capture is ${actualFile} (accept: ${acceptCommand})`,
    );
  }
  const golden = PNG.sync.read(readFileSync(goldenFile));
  if (golden.width !== actual.width || golden.height !== actual.height) {
    writePng(actualFile, actual);
    throw new Error(
      `${name}: the capture is ${actual.width}x${actual.height}, the golden ` +
        `${golden.width}x${golden.height}; the capture is ${actualFile}`,
    );
  }
  const result = comparePictures(golden, actual, ignored);
  console.log(`golden ${name}: ${result.differing} of ${result.total} pixels differ`);
  // Differences within the tolerance are kept too, to see what varies between runs.
  if (result.differing > 0) {
    writePng(actualFile, actual);
    writePng(diffFile, result.diff);
  }
  if (tooDifferent(result)) {
    throw new Error(
      `${name} differs from its golden in ${result.differing} of ${result.total} pixels ` +
        `(at most ${Math.floor(tolerance.allowedFraction * result.total)} allowed): ` +
        `golden ${goldenFile}, actual ${actualFile}, differences ${diffFile}. ` +
        `If the change is intended: ${acceptCommand}`,
    );
  }
  return result;
}
