// The bridge under messages no page of the app sends: one nested far too deeply is refused
// with a clear text and the window goes on answering; a decode's optional priority is read
// like any other argument.
import assert from "node:assert/strict";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { appVersion, fixturesDir, fixturesMissing, launchApp } from "../lib/app.mjs";

/**
 * Posts `{cmd, args}` with `args` nested `depth` arrays deep straight to the bridge; settles
 * with {ok, value} or {ok: false, error}, or {settled: false} when nothing came back in 5 s.
 */
function postNested(app, depth) {
  return app.driver.executeAsyncScript(
    `const [depth, done] = arguments;
     let args = [];
     for (let i = 1; i < depth; i++) args = [args];
     setTimeout(() => done({ settled: false }), 5000);
     try {
       window.webkit.messageHandlers.bridge.postMessage({ cmd: "get_app_version", args }).then(
         (value) => done({ ok: true, value }),
         (error) => done({ ok: false, error: String(error && error.message) }));
     } catch (error) {
       done({ ok: false, error: String(error && error.message) });
     }`,
    depth,
  );
}

describe("the bridge refuses what it cannot answer safely", () => {
  let app;

  before(async () => {
    app = await launchApp();
    await app.waitFor("return !!document.querySelector('[data-testid=app-root]')");
  });

  after(async () => {
    await app?.close();
  });

  it("refuses arguments nested too deeply and keeps answering", async () => {
    assert.deepEqual(await postNested(app, 1000), {
      ok: false,
      error: "invalid bridge message: arguments nested too deeply (more than 64 levels)",
    });
    // The web view itself may give up on a message this deep before it reaches the window; what
    // matters is that the app is still there to answer.
    const deepest = await postNested(app, 100_000);
    assert.notEqual(deepest.ok, true, JSON.stringify(deepest));
    // Within the limit the same call runs (the arguments are not an object, so none are read);
    // the record crosses as its JSON text.
    assert.deepEqual(await postNested(app, 60), { ok: true, value: JSON.stringify(appVersion) });
    assert.deepEqual(await app.invoke("get_app_version"), { ok: true, value: appVersion });
  });

  it("reads a decode's priority as an optional name of the preview queue", async (t) => {
    if (fixturesMissing) return t.skip("no RAW fixtures");
    const filePath = join(fixturesDir, "Nikon_D500_DSC8695.dng");
    // A name the queue does not know waits with the rest.
    for (const priority of ["current", "next", "rest", "soon"]) {
      const answer = await app.invoke("decode_raw_path", { filePath, priority });
      assert.equal(answer.ok, true, answer.error);
      assert.ok(answer.value.jpeg, `${priority}: ${answer.value.error}`);
    }
    const bad = await app.invoke("decode_raw_path", { filePath, priority: 0 });
    assert.deepEqual(bad, {
      ok: false,
      error:
        "invalid args `priority` for command `decode_raw_path`: invalid type: number, expected a string",
    });
  });
});
