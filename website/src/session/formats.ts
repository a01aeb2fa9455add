// The photo formats Velmora opens, as data/formats.json lists them for the backend too: each
// row's extensions, kind, preview route and pairing rank.

import table from "../../../data/formats.json";

export interface PhotoFormat {
  /** "JPEG", "DNG", ... */
  name: string;
  /** Lower-case, without their dot. */
  extensions: readonly string[];
  kind: "image" | "raw";
  /** How the backend makes the preview: the file itself, a rendition, the camera's own... */
  route: "file" | "rendition" | "embedded" | "raw";
  /** Where a RAW file's camera preview is looked for (the backend's concern). */
  cameraPreview?: "scan" | "directoriesThenScan" | "directoriesOnly";
  /** Which file of a RAW + JPEG pair is the photo: the lower rank; none for files never paired. */
  pairRank?: number;
}

/** The rank of a RAW file, the photo of its pair; its companions rank above it. */
export const rawPairRank = 0;

export const photoFormats: readonly PhotoFormat[] = table.formats as PhotoFormat[];

const formatByExtension: ReadonlyMap<string, PhotoFormat> = new Map(
  photoFormats.flatMap((format) => format.extensions.map((extension) => [extension, format])),
);

/** Every extension of the table, with its dot (".jpg"). */
export const photoExtensions: readonly string[] = photoFormats.flatMap((format) =>
  format.extensions.map((extension) => `.${extension}`),
);

/** The part after the last full stop (the whole name when it has none). */
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot < 0 ? name : name.slice(dot + 1);
}

/** The format of a file name by its extension in any case; undefined when it is no photo's. */
export function formatOf(name: string): PhotoFormat | undefined {
  return formatByExtension.get(extensionOf(name).toLowerCase());
}
