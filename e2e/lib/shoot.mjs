// A small shoot of real RAW files for the tests that cull and review, and a stand-in for
// the native folder dialog (which cannot be clicked under Xvfb).
import { execFileSync } from "node:child_process";
import { copyFileSync } from "node:fs";
import { join } from "node:path";
import { deflateSync } from "node:zlib";
import { fixturesDir } from "./app.mjs";
import { pngChunk } from "./x11.mjs";

/** A grey PNG of `width` x `height`, so each file is told apart by its size once decoded. */
export function png(width, height) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 0, 0, 0, 0], 8); // 8-bit greyscale
  const rows = Buffer.alloc((width + 1) * height, 0x80);
  for (let y = 0; y < height; y++) rows[y * (width + 1)] = 0; // filter: none
  return Buffer.concat([
    Buffer.from("89504e470d0a1a0a", "hex"),
    pngChunk("IHDR", header),
    pngChunk("IDAT", deflateSync(rows)),
    pngChunk("IEND", Buffer.alloc(0)),
  ]);
}

/** The camera files behind shot_1 … shot_6, in session order. */
export const shootSources = [
  "Nikon_D500_DSC8695.dng",
  "preview-only/Sony_SLT-A55V_ARW.ARW",
  "LG_LG-H815_sample_1mp.dng",
  "preview-only/Canon_EOS-1Ds-Mark-III_CR2.CR2",
  "preview-only/Nikon_D7100_NEF.NEF",
  "Canon_EOS-Kiss-X4_colorchart.dng",
];

/** Copies the shoot into `folder` as shot_1 … shot_6 (keeping each extension); returns the names. */
export function copyShoot(folder) {
  return shootSources.map((source, i) => {
    const name = `shot_${i + 1}${source.slice(source.lastIndexOf("."))}`;
    copyFileSync(join(fixturesDir, source), join(folder, name));
    return name;
  });
}

/**
 * Answers open_folder_dialog with `folder` inside the page and lets every other command (the
 * listing, the decoding) reach the real backend. Commands named in `window.__velmoraHold`
 * wait for that promise, so a test can see a running state. `window.__listedAt` is the page's
 * time when the listing's answer arrived; `window.__velmoraCalls` holds every call's command with
 * the page times it was sent and answered.
 */
export async function answerFolderDialog(app, folder) {
  await app.driver.executeScript(
    `const folder = arguments[0];
     const handler = window.webkit.messageHandlers.bridge;
     const post = handler.__realPost ?? handler.postMessage.bind(handler);
     handler.__realPost = post;
     // The page hands out the handler through a weakly cached wrapper; holding it keeps
     // this very object (and its replaced postMessage) the one that the views reach.
     window.__velmoraBridge = handler;
     handler.postMessage = (posted) => {
       // The page posts each call as JSON text.
       const message = typeof posted === "string" ? JSON.parse(posted) : posted;
       (window.__velmoraSeen ??= []).push(message.cmd);
       if (message.cmd === "open_folder_dialog") return Promise.resolve(JSON.stringify(folder));
       const hold = (window.__velmoraHold ?? {})[message.cmd];
       const answer = hold ? hold.then(() => post(posted)) : post(posted);
       if (message.cmd === "list_folder") answer.then(() => (window.__listedAt = performance.now()), () => {});
       // Every call's page times, for telling where an opening's time goes.
       const call = { cmd: message.cmd, sent: performance.now(), answered: null };
       (window.__velmoraCalls ??= []).push(call);
       answer.finally(() => (call.answered = performance.now())).catch(() => {});
       return answer;
     };`,
    folder,
  );
}

/** Whether exiftool is on the PATH, to read sidecars as another program would. */
export const hasExiftool = (() => {
  try {
    execFileSync("exiftool", ["-ver"]);
    return true;
  } catch {
    return false;
  }
})();
