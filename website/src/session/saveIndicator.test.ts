import { expect, it } from "vitest";
import { saveIndicatorText, shownIndicator } from "./saveIndicator";

const notice = "Could not update IMG_0001.xmp: not valid XMP";

it.each([
  [{ kind: "saved" } as const, null, "Saved"],
  [{ kind: "saving" } as const, null, "Saving…"],
  [{ kind: "saved" } as const, notice, `Not saved: ${notice}`],
  [{ kind: "saving" } as const, notice, `Not saved: ${notice}`],
  [{ kind: "failed", reason: "the disk is full" } as const, notice, "Not saved: the disk is full"],
  [{ kind: "off" } as const, notice, "Not saved: only folders opened with Open Folder are saved"],
])("the dot for %o with sidecar notice %s says %s", (saved, sidecar, text) => {
  expect(saveIndicatorText(shownIndicator(saved, sidecar))).toBe(text);
});
