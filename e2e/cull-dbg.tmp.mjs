import { launchApp, fixturesDir, tempFolder } from "/work/main/e2e/lib/app.mjs";
import { linkSync } from "node:fs";
import { execFileSync } from "node:child_process";
const n = Number(process.argv[2] ?? 5000);
const folder = tempFolder("velmora-scale-");
const srcs = ["LG_LG-H815_sample_1mp.dng", "preview-only/Canon_EOS-1Ds-Mark-III_CR2.CR2", "Nikon_D500_DSC8695.dng"];
for (let i = 0; i < n; i++) { const s = srcs[i % srcs.length]; linkSync(`${fixturesDir}/${s}`, `${folder}/img_${String(i).padStart(5,"0")}${s.slice(s.lastIndexOf("."))}`); }
const app = await launchApp();
try {
  await app.waitFor(`return !!document.querySelector('[data-testid="start-screen"]')`);
  await app.driver.executeScript(`const folder = arguments[0]; window.__log = [];
    const L = (...a) => window.__log.push(a.concat(Math.round(performance.now())).join(" "));
    const h = window.webkit.messageHandlers.bridge; const post = h.postMessage.bind(h);
    h.postMessage = (m) => { if (m.cmd === "open_folder_dialog") return Promise.resolve(folder);
      L("call", m.cmd, m.args.filePath?.slice(-9) ?? "", m.args.byteLength ?? ""); const a = post(m); a.then(() => L("answer", m.cmd, m.args.filePath?.slice(-9) ?? "")); return a; };
    let seenImg = null;
    const poll = () => { const card = document.querySelector('[data-testid="front-card"]'); const img = card?.querySelector("img");
      if (card && !window.__card) { window.__card = 1; L("front card", card.textContent); }
      if (img && img !== seenImg) { seenImg = img; L("img element"); img.addEventListener("load", () => L("img load")); }
      if (img && img.complete && img.naturalWidth > 0) { L("complete"); requestAnimationFrame(() => setTimeout(() => L("painted"), 0)); } else requestAnimationFrame(poll); };
    requestAnimationFrame(poll);
    let lastF = performance.now(); const fr = (t) => { if (t - lastF > 100) L("frame gap", Math.round(t - lastF)); lastF = t; requestAnimationFrame(fr); }; requestAnimationFrame(fr);
    let lastT = performance.now(); setInterval(() => { const t = performance.now(); if (t - lastT > 100) L("timer gap", Math.round(t - lastT)); lastT = t; }, 10);
    new MutationObserver(() => { if (document.querySelector('[data-testid="workspace"]') && !window.__ws) { window.__ws = 1; L("workspace"); } }).observe(document.body, { childList: true, subtree: true });`, folder);
  const r = await app.driver.executeScript(`const r = document.querySelector(".start__tile--folder").getBoundingClientRect(); return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`);
  execFileSync("xdotool", ["mousemove", r[0], r[1], "click", "1"]);
  await new Promise((r) => setTimeout(r, 6000));
  console.log((await app.driver.executeScript(`return window.__log`)).join("\n"));
  console.log(await app.driver.executeScript(`return performance.getEntriesByType("resource").map(e => [e.name.slice(-40), Math.round(e.startTime), Math.round(e.responseEnd)].join(" "))`));
  console.log(await app.driver.executeScript(`return performance.getEntriesByType("longtask")?.length`));
} finally { await app.close(); }
