// The native folder dialog and the commands that touch the user's files, driven from the
// real window.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { launchApp, tempFolder } from "../lib/app.mjs";
import { settle } from "../lib/wait.mjs";
import { changedWindow, dumpWindow, findWindow, stillWindow, xdotool } from "../lib/x11.mjs";

/** Sends `args` to the dialog with xdotool and waits until what it did is drawn. */
async function typeInto(dialog, ...args) {
  const before = dumpWindow(dialog);
  xdotool(...args);
  await changedWindow(dialog, before);
}

describe("files and folders from the real window", () => {
  let app;
  let home;
  before(async () => {
    app = await launchApp();
    home = app.home;
  });
  after(async () => {
    await app?.close();
  });

  it("picks a folder in the native dialog and lists it", async () => {
    const folder = tempFolder("velmora-dialog-");
    writeFileSync(join(folder, "IMG_0002.ARW"), "raw");
    writeFileSync(join(folder, "IMG_0001.jpg"), "jpeg");
    writeFileSync(join(folder, "notes.txt"), "text");
    await app.driver.executeScript(`
      window.__dialogAnswer = undefined;
      window.__velmoraInvoke("open_folder_dialog", {}).then(
        (value) => { window.__dialogAnswer = { ok: true, value }; },
        (error) => { window.__dialogAnswer = { ok: false, error: String(error) }; });`);
    const dialog = await findWindow("Select photo folder");
    // The dialog takes keys once it is drawn; then each step waits until the dialog shows it.
    await stillWindow(dialog);
    xdotool("windowfocus", "--sync", dialog);
    await typeInto(dialog, "key", "--window", dialog, "ctrl+l");
    await typeInto(dialog, "type", "--window", dialog, "--delay", "5", `${folder}/`);
    xdotool("key", "--window", dialog, "Return");
    const answer = await app.waitFor("return window.__dialogAnswer");
    assert.deepEqual(answer, { ok: true, value: folder });
    const listing = await app.invoke("list_folder", { folderPath: answer.value });
    // Each entry carries its modification time, in nanoseconds as decimal text.
    for (const file of listing.value.files) {
      assert.match(file.modifiedNs, /^\d+$/);
      delete file.modifiedNs;
    }
    assert.deepEqual(listing.value, {
      files: [
        { name: "IMG_0001.jpg", path: `${folder}/IMG_0001.jpg`, size: 4, folder: "" },
        { name: "IMG_0002.ARW", path: `${folder}/IMG_0002.ARW`, size: 3, folder: "" },
      ],
      error: null,
      subfolders: 0,
      notShown: 1,
      notShownTypes: [".txt"],
    });
  });

  it("answers null when the dialog is cancelled, and null to a second request meanwhile", async () => {
    await app.driver.executeScript(`
      window.__dialogAnswer = undefined;
      window.__velmoraInvoke("open_folder_dialog", {}).then((value) => { window.__dialogAnswer = { value }; });`);
    const dialog = await findWindow("Select photo folder");
    assert.deepEqual(await app.invoke("open_folder_dialog"), { ok: true, value: null });
    await stillWindow(dialog);
    // Escape may arrive before the dialog takes keys; press it until the dialog answers.
    let answer;
    for (let attempt = 0; attempt < 20 && !answer; attempt++) {
      try {
        xdotool("windowfocus", "--sync", dialog);
        xdotool("key", "--window", dialog, "Escape");
      } catch {
        // the dialog closed between the checks
      }
      answer = await settle(
        () => app.driver.executeScript("return window.__dialogAnswer"),
        Boolean,
        { timeout: 250 },
      );
    }
    assert.deepEqual(answer, { value: null });
  });

  it("runs every file command through invoke", async () => {
    const folder = tempFolder("velmora-commands-");
    const photos = ["a.jpg", "b.jpg", "c.jpg"].map((name) => join(folder, name));
    for (const photo of photos) writeFileSync(photo, `bytes of ${photo}`);

    const slice = await app.invoke("read_file_slice", { filePath: photos[0], byteLength: 5 });
    assert.deepEqual(slice.value, { data: Buffer.from("bytes").toString("base64"), error: null });

    mkdirSync(join(home, "Pictures", "Shoot 1"), { recursive: true });
    const resolved = await app.invoke("resolve_path", { folderName: "Shoot 1" });
    assert.equal(resolved.ok, true);
    assert.equal(resolved.value.path, join(home, "Pictures", "Shoot 1"));

    const exported = await app.invoke("export_to_folder", {
      sourcePaths: [photos[0], join(folder, "missing.jpg")],
      targetFolder: folder,
      folderName: "Favourites",
    });
    assert.equal(exported.value.succeeded, 1);
    assert.equal(exported.value.failed, 1);
    assert.equal(
      readFileSync(join(folder, "Favourites", "a.jpg"), "utf8"),
      `bytes of ${photos[0]}`,
    );

    const trashed = await app.invoke("trash_files", {
      files: [photos[1], join(folder, "gone.jpg"), photos[2]],
    });
    assert.deepEqual(
      trashed.value.results.map((r) => [r.success, r.error]),
      [
        [true, null],
        [false, "Trash operation failed"],
        [true, null],
      ],
    );
    const trashFiles = join(home, ".local/share/Trash/files");
    assert.deepEqual(readdirSync(trashFiles).sort(), ["b.jpg", "c.jpg"]);
    assert.match(
      readFileSync(join(home, ".local/share/Trash/info/b.jpg.trashinfo"), "utf8"),
      new RegExp(`Path=${folder.replaceAll("/", "\\/")}\\/b.jpg`),
    );
    assert.equal(existsSync(photos[0]), true);

    const deleted = await app.invoke("delete_permanent", { files: [photos[0]], confirm: true });
    assert.equal(deleted.value.succeeded, 1);
    assert.equal(existsSync(photos[0]), false);
    const refused = await app.invoke("delete_permanent", { files: [photos[0]], confirm: false });
    assert.deepEqual(refused, { ok: false, error: "Must set confirm=true" });

    assert.deepEqual(await app.invoke("open_path", { path: folder }), { ok: true, value: null });
    assert.deepEqual(await app.invoke("check_dcraw"), { ok: true, value: true });
  });
});
