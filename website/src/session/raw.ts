// The UI's own RAW test, over the RAW rows of the table of photo formats (data/formats.json):
// every type dcraw develops, as the backend lists them.

import { extensionOf, formatOf, photoFormats } from "./formats";

export { extensionOf };

export const rawExtensions: readonly string[] = photoFormats
  .filter((format) => format.kind === "raw")
  .flatMap((format) => format.extensions.map((extension) => `.${extension}`));

export function isRawFile(name: string): boolean {
  return formatOf(name)?.kind === "raw";
}
