// Waiting for the window to paint, so that work which can wait never delays a frame.

/**
 * Resolves once the browser has had a chance to paint what is pending (the card first): at
 * the next animation frame, or after 50 ms when frames are throttled (a hidden window).
 */
export function afterPaint(): Promise<void> {
  return new Promise((resolve) => {
    let settled = false;
    const finish = () => {
      if (!settled) {
        settled = true;
        setTimeout(resolve, 0);
      }
    };
    if (typeof requestAnimationFrame === "function") requestAnimationFrame(finish);
    setTimeout(finish, 50);
  });
}
