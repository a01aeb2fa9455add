// The page in the app window: finding its parts, sending it input through the X server as a
// user's would (this WebDriver's own input actions do not reach the window), and knowing when
// what it was told has been drawn. The window sits at 0,0 without decorations, so page
// coordinates are window coordinates.
import { afterNextFrame, launchApp } from "./app.mjs";
import { waitUntil } from "./wait.mjs";
import { dumpWindow, pixelOf, velmoraWindow, xdotool } from "./x11.mjs";

/** A script expression for the element with `data-testid` `id`. */
/** The asset URL of a file: every byte outside unreserved characters and "/" percent-encoded. */
export function assetUrl(path) {
  let out = "";
  for (const byte of Buffer.from(path, "utf8")) {
    const c = String.fromCharCode(byte);
    out += /[A-Za-z0-9\-._~/]/.test(c) ? c : `%${byte.toString(16).toUpperCase().padStart(2, "0")}`;
  }
  return `asset://localhost${out}`;
}

export const byTestId = (id) => `document.querySelector('[data-testid="${id}"]')`;

/** The text of the element with `data-testid` `id`, or null when there is none. */
export const text = (app, id) =>
  app.driver.executeScript(`return ${byTestId(id)}?.textContent ?? null`);

/** Waits until the element with `data-testid` `id` is on the page. */
export const shown = (app, id, options = {}) => app.waitFor(`return !!${byTestId(id)}`, options);

/** Waits until the element with `data-testid` `id` has left the page. */
export const gone = (app, id, options = {}) => app.waitFor(`return !${byTestId(id)}`, options);

/** Clicks the element with `data-testid` `id` inside the page. */
export const clickTestId = (app, id) => app.driver.executeScript(`${byTestId(id)}.click()`);

/** Clicks the button whose text is `label`; fails when the page has none. */
export const clickButton = (app, label) =>
  app.driver.executeScript(
    `const b = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === arguments[0]);
     if (!b) throw new Error("no button " + arguments[0]);
     b.click();`,
    label,
  );

/** Launches the app and waits for its start screen. */
export async function launchAtStart(options) {
  const app = await launchApp(options);
  await shown(app, "start-screen");
  return app;
}

/** Resolves once the page has drawn a frame after everything it was told so far. */
export const nextFrame = (app) => afterNextFrame(app.driver);

/** Resolves once every running CSS transition and finite animation has ended, and drawn. */
export async function transitionsDone(app) {
  await app.driver.executeAsyncScript(
    `const done = arguments[0];
     const ending = document
       .getAnimations()
       .filter((a) => Number.isFinite(a.effect?.getComputedTiming().endTime))
       .map((a) => a.finished.catch(() => {}));
     Promise.all(ending).then(() => requestAnimationFrame(() => requestAnimationFrame(() => done())));`,
  );
}

/** The centre of the element `css` selects, in window coordinates. */
export function centreOf(app, css) {
  return app.driver.executeScript(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`,
    css,
  );
}

/**
 * Sends X input (`xdotool ...args`) and waits until the page has received its DOM `event`
 * ("keydown", "pointerup", "wheel") and drawn a frame after handling it.
 */
export async function sendInput(app, event, ...args) {
  const before = await app.driver.executeScript(
    `const type = arguments[0];
     const seen = (window.__e2eInputSeen ??= {});
     if (!(type in seen)) {
       seen[type] = 0;
       window.addEventListener(type, () => (seen[type] += 1), true);
     }
     return seen[type];`,
    event,
  );
  const seen = `return (window.__e2eInputSeen?.[arguments[0]] ?? 0) > arguments[1]`;
  xdotool(...args);
  try {
    await app.waitFor(seen, { timeout: 7000 }, event, before);
  } catch {
    // Now and then the X server's event never reaches the window (seen once in hundreds of
    // keys on a busy machine): the page saw nothing, so sending it again is what a user would do.
    xdotool(...args);
    await app.waitFor(seen, {}, event, before);
  }
  await nextFrame(app);
}

/** Presses `key` (an X key name: "Up", "Escape", "z") and waits until the page handled it. */
export const pressKey = (app, key) => sendInput(app, "keydown", "key", key);

/** Clicks the centre of the element `css` selects and waits until the page handled it. */
export async function clickAt(app, css) {
  const [x, y] = await centreOf(app, css);
  await sendInput(app, "pointerup", "mousemove", x, y, "click", 1);
}

/** Switches the page to the light or dark theme and waits until the change has faded in. */
export async function setTheme(app, theme) {
  await app.driver.executeScript(
    `if (arguments[0] === "light") document.documentElement.setAttribute("data-theme", "light");
     else document.documentElement.removeAttribute("data-theme");`,
    theme,
  );
  await transitionsDone(app);
}

/**
 * Saves screenshots `name`-dark and `name`-light, the element with `data-testid` `focus` (if
 * given) scrolled to the middle first; leaves the page dark.
 */
export async function screenshotBothThemes(app, name, focus) {
  if (focus) {
    await app.driver.executeScript(`${byTestId(focus)}?.scrollIntoView({ block: "center" })`);
  }
  await app.screenshot(`${name}-dark`);
  await setTheme(app, "light");
  await app.screenshot(`${name}-light`);
  await setTheme(app, "dark");
}

// Two colours nothing on the page uses, taken in turn by the paint mark.
const markColours = ["#FE01FD", "#01FE02"];
let marks = 0;

/**
 * The window's pixels once everything the page was told so far is on the screen, as an XWD
 * dump. One pixel in the top-left corner takes a new colour after the page's transitions have
 * ended; frames reach the window in order, so when the X server shows that colour every
 * earlier change is there too. The mark is removed again afterwards.
 */
export async function paintedPixels(app) {
  await transitionsDone(app);
  const colour = markColours[marks++ % markColours.length];
  await app.driver.executeScript(
    `let mark = document.getElementById("e2e-paint-mark");
     if (!mark) {
       mark = document.createElement("div");
       mark.id = "e2e-paint-mark";
       mark.style.cssText =
         "position:fixed;left:0;top:0;width:1px;height:1px;z-index:2147483647;pointer-events:none";
       document.body.appendChild(mark);
     }
     mark.style.background = arguments[0];`,
    colour,
  );
  const id = await velmoraWindow();
  try {
    return await waitUntil(
      () => {
        const dump = dumpWindow(id);
        return dump && pixelOf(dump, 0, 0) === colour ? dump : null;
      },
      { timeout: 10000, interval: 20, what: "the page's last change to reach the window" },
    );
  } finally {
    await app.driver.executeScript(`document.getElementById("e2e-paint-mark")?.remove()`);
  }
}
