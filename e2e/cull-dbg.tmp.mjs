import { launchApp, fixturesDir } from "/work/main/e2e/lib/app.mjs";
const app = await launchApp();
try {
  for (const f of ["Nikon_D500_DSC8695.dng","LG_LG-H815_sample_1mp.dng","preview-only/Sony_SLT-A55V_ARW.ARW","preview-only/Canon_EOS-1Ds-Mark-III_CR2.CR2","preview-only/Nikon_D7100_NEF.NEF","Canon_EOS-Kiss-X4_colorchart.dng"]) {
    const r = await app.driver.executeAsyncScript(`const done = arguments[1]; const t = performance.now();
      window.__velmoraInvoke("decode_raw_path", { filePath: arguments[0] }).then((v) => done([performance.now() - t, v.jpeg ? v.jpeg.length : v.error]), (e) => done(String(e)));`, fixturesDir + "/" + f);
    const s = await app.driver.executeAsyncScript(`const done = arguments[1]; const t = performance.now();
      window.__velmoraInvoke("read_file_slice", { filePath: arguments[0], byteLength: 65536 }).then((v) => done(performance.now() - t), (e) => done(String(e)));`, fixturesDir + "/" + f);
    console.log(f, r, "slice", s);
  }
} finally { await app.close(); }
