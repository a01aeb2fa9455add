// Whether a WebDriver session drives this page. The app allows automation only when started
// with --automation, and WebKit then sets navigator.webdriver; hooks that exist only for the
// end-to-end tests are installed on this condition and never in a user's window.

export const underAutomation = typeof navigator !== "undefined" && navigator.webdriver === true;
