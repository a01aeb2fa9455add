import { launchApp, fixturesDir, tempFolder } from "/work/main/e2e/lib/app.mjs";
import { linkSync, readFileSync, readdirSync } from "node:fs";
import { execFileSync } from "node:child_process";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const css = process.argv[2] ?? "";
const folder = tempFolder("velmora-scale-");
const srcs = ["Nikon_D500_DSC8695.dng","LG_LG-H815_sample_1mp.dng","preview-only/Sony_SLT-A55V_ARW.ARW","preview-only/Canon_EOS-1Ds-Mark-III_CR2.CR2","preview-only/Nikon_D7100_NEF.NEF","Canon_EOS-Kiss-X4_colorchart.dng"];
for (let i = 0; i < 60; i++) { const s = srcs[i % srcs.length]; linkSync(`${fixturesDir}/${s}`, `${folder}/img_${String(i).padStart(5,"0")}${s.slice(s.lastIndexOf("."))}`); }
function mem() { let t = 0; for (const pid of readdirSync("/proc").filter((d) => /^\d+$/.test(d))) { try { if (!readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("WebKitWebProcess")) continue; const m = /VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8")); t += m ? Number(m[1]) / 1024 : 0; } catch {} } return Math.round(t); }
const app = await launchApp();
try {
  await app.waitFor(`return !!document.querySelector('[data-testid="start-screen"]')`);
  await app.driver.executeScript(`const st = document.createElement("style"); st.textContent = arguments[1]; document.head.appendChild(st);
    const h = window.webkit.messageHandlers.bridge; const post = h.postMessage.bind(h); h.postMessage = (m) => m.cmd === "open_folder_dialog" ? Promise.resolve(arguments[0]) : post(m);
    window.__frames = []; let last = performance.now(); const f = (t) => { window.__frames.push(Math.round(t - last)); last = t; requestAnimationFrame(f); }; requestAnimationFrame(f);`, folder, css);
  const r = await app.driver.executeScript(`const r = document.querySelector(".start__tile--folder").getBoundingClientRect(); return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`);
  execFileSync("xdotool", ["mousemove", r[0], r[1], "click", "1"]);
  await app.waitFor(`const img = document.querySelector('[data-testid="front-card"] img'); return img && img.complete && img.naturalWidth > 0`);
  console.log("mem at start", mem());
  await app.driver.executeScript(`window.__frames = []`);
  for (let i = 0; i < 30; i++) { execFileSync("xdotool", ["key", "Up"]); await sleep(333); }
  const fr = await app.driver.executeScript(`return window.__frames`);
  console.log("css:", css, "frames", fr.length, "max", Math.max(...fr), "counter", await app.driver.executeScript(`return document.querySelector('[data-testid="progress-counter"]').textContent`), "mem", mem());
} finally { await app.close(); }
