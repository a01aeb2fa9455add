// The right picture and damaged files in the real window: the lossy DNG shows its 600 x 400
// preview (not a tile of its raw data), a truncated NEF gives dcraw's own reason, and a
// truncated JPEG shows what decodes of it under a "Damaged file" mark with the reason.
import assert from "node:assert/strict";
import { copyFileSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { fixturesDir, fixturesMissing, launchApp, tempFolder } from "../lib/app.mjs";
import { shown, text } from "../lib/page.mjs";

const nef = join(fixturesDir, "preview-only", "Nikon_D7100_NEF.NEF");
const cr2 = join(fixturesDir, "preview-only", "Canon_EOS-1Ds-Mark-III_CR2.CR2");
const lossyDng = join(fixturesDir, "Nikon_D500_DSC8695.dng");

/** The CR2's 2784 x 1856 camera preview: a real camera JPEG (its directory says where). */
function cameraJpeg() {
  const start = 42308;
  const length = 296899;
  const bytes = readFileSync(cr2).subarray(start, start + length);
  assert.equal(bytes.readUInt16BE(0), 0xffd8, "the CR2's preview starts where its IFD0 says");
  return bytes;
}

/** Waits until the front card is the photo `name` with its picture decoded; its size. */
const frontPicture = (app, name) =>
  app.waitFor(
    `const card = document.querySelector('[data-testid="front-card"]');
     const img = card && card.querySelector('img');
     return card && card.dataset.filename === arguments[0] && img && img.complete && img.naturalWidth > 0
       ? [img.naturalWidth, img.naturalHeight] : null;`,
    { timeout: 30000 },
    name,
  );

/** Waits until the front card is the photo `name` and shows a failure; its text. */
const frontError = (app, name) =>
  app.waitFor(
    `const card = document.querySelector('[data-testid="front-card"]');
     const face = card && card.querySelector('.card__error');
     return card && card.dataset.filename === arguments[0] && face ? face.textContent : null;`,
    { timeout: 30000 },
    name,
  );

/** Goes on to the next photo with the stage's arrow button. */
const nextPhoto = (app) =>
  app.driver.executeScript(`document.querySelector('button[aria-label="Next photo"]').click()`);

describe("Damaged files and the right picture", { skip: fixturesMissing }, () => {
  let app;
  before(async () => {
    // Names put them in this order: the lossy DNG, the cut NEF, the cut JPEG.
    const folder = tempFolder("velmora-damaged-");
    copyFileSync(lossyDng, join(folder, "a_D500.dng"));
    writeFileSync(join(folder, "b_cut.NEF"), readFileSync(nef).subarray(0, 20000));
    const jpeg = cameraJpeg();
    writeFileSync(join(folder, "c_cut.jpg"), jpeg.subarray(0, Math.floor(jpeg.length * 0.6)));
    app = await launchApp({ args: [folder] });
  });
  after(async () => {
    await app?.close();
  });

  it("shows the lossy DNG's 600 x 400 preview", async () => {
    const size = await frontPicture(app, "a_D500.dng");
    assert.deepEqual(size, [600, 400]);
    assert.equal(
      await app.driver.executeScript(
        `return !document.querySelector('[data-testid="card-damage"]')`,
      ),
      true,
    );
    await app.screenshot("damaged-lossy-dng");
  });

  it("gives a truncated NEF's own reason, not the install hint", async () => {
    await nextPhoto(app);
    const reason = await frontError(app, "b_cut.NEF");
    assert.match(reason, /Unexpected end of file/);
    assert.doesNotMatch(reason, /not available|apt install/);
    await app.screenshot("damaged-nef");
  });

  it("shows what decodes of a truncated JPEG under a Damaged file mark with the reason", async () => {
    await nextPhoto(app);
    const size = await frontPicture(app, "c_cut.jpg");
    // A copy made from what decoded, of the camera JPEG's shape (3:2, landscape).
    assert.ok(size[0] >= 1000 && Math.abs(size[0] / size[1] - 1.5) < 0.01, `size ${size}`);
    await shown(app, "card-damage", { timeout: 15000 });
    const mark = await text(app, "card-damage");
    assert.match(mark, /^Damaged file/);
    assert.match(mark, /cut short/);
    await app.screenshot("damaged-jpeg");
  });
});
