// The clipboard, written from the page.

/** Puts text on the clipboard; a failure is ignored. */
export async function writeClipboard(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
    return;
  } catch {
    // The web view may refuse the asynchronous clipboard; fall back to a selection copy.
  }
  try {
    const area = document.createElement("textarea");
    area.value = text;
    area.style.position = "fixed";
    area.style.opacity = "0";
    document.body.appendChild(area);
    area.select();
    document.execCommand("copy");
    area.remove();
  } catch {
    // Nothing to show: copying is a convenience.
  }
}
