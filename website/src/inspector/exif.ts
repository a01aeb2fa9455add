// EXIF summary of the inspector: reading a photo's head and turning its tags into texts.

import type { Photo } from "../session/types";
import { base64ToBytes } from "../bridge/base64";
import type { Invoke, ReadSliceResult } from "../bridge/commands";
import { roundAway } from "./rounding";

export interface ExifRow {
  label: string;
  value: string;
}

export interface ExifInfo {
  summary: string;
  rows: ExifRow[];
}

/** Tags by name as the metadata reader reports them. */
export type ExifTags = Record<string, { description?: unknown } | undefined>;

export const EXIF_HEAD_BYTES = 1048576;

export function tagText(tags: ExifTags, name: string): string {
  const description = tags[name]?.description;
  if (description === undefined || description === null) return "";
  return String(description);
}

/** The first of the names whose tag text is not empty. */
export function firstText(tags: ExifTags, names: readonly string[]): string {
  for (const name of names) {
    const text = tagText(tags, name);
    if (text !== "") return text;
  }
  return "";
}

function withoutFirst(text: string, part: string): string {
  return text.replace(part, "").trim();
}

function aperture(fNumberText: string): string {
  const bare = fNumberText.startsWith("f/") ? fNumberText.slice(2) : fNumberText;
  const leading = /^[+-]?(\d+\.?\d*|\.\d+)/.exec(bare);
  if (leading) return `f/${roundAway(Number(leading[0]), 1)}`;
  return fNumberText === "" ? "" : `f/${bare}`;
}

/** The number a tag's text gives ("1/250", "2.8", "f/0.0", "-0.33 EV"), or NaN. */
export function numberOf(text: string): number {
  const bare = text.replace(/^f\//, "").trim();
  const fraction = /^([+-]?\d+(?:\.\d+)?)\s*\/\s*(\d+(?:\.\d+)?)/.exec(bare);
  if (fraction) return Number(fraction[1]) / Number(fraction[2]);
  const leading = /^[+-]?(\d+\.?\d*|\.\d+)/.exec(bare);
  return leading ? Number(leading[0]) : Number.NaN;
}

/** The text, or "" where it says nothing: a camera writes 0 for a value it did not record. */
function present(text: string): string {
  return numberOf(text) === 0 ? "" : text;
}

const minus = "\u2212";

/**
 * The exposure bias as a signed fraction of stops ("+2/3 EV", "−1 EV", "+1 1/3 EV"), in the
 * thirds and halves cameras step in; "" for none or 0.
 */
export function biasText(text: string): string {
  const value = numberOf(text);
  if (!Number.isFinite(value) || Math.abs(value) < 0.005) return "";
  const sign = value > 0 ? "+" : minus;
  const size = Math.abs(value);
  for (const steps of [1, 2, 3]) {
    const parts = Math.round(size * steps);
    if (Math.abs(size * steps - parts) > 0.02 || parts === 0) continue;
    const whole = Math.floor(parts / steps);
    const rest = parts % steps;
    const fraction = rest === 0 ? "" : `${rest}/${steps}`;
    const figure = whole === 0 ? fraction : rest === 0 ? `${whole}` : `${whole} ${fraction}`;
    return `${sign}${figure} EV`;
  }
  return `${sign}${roundAway(size, 1)} EV`;
}

function leadingInteger(text: string): number {
  return Number.parseInt(text, 10);
}

export function buildExif(tags: ExifTags, fileName: string): ExifInfo {
  const exposure = present(tagText(tags, "ExposureTime"));
  const fNumber = present(tagText(tags, "FNumber"));
  const bias = biasText(tagText(tags, "ExposureBiasValue"));
  const iso = present(firstText(tags, ["ISOSpeedRatings", "ISO"]));
  const date = firstText(tags, ["DateTimeOriginal", "DateTime"]);
  const camera = firstText(tags, ["Model", "Make"]);
  const lens = firstText(tags, ["LensModel", "Lens", "LensInfo"]);
  const focal = present(withoutFirst(tagText(tags, "FocalLength"), " mm"));
  const wb = withoutFirst(tagText(tags, "WhiteBalance"), " white balance");
  const program = tagText(tags, "ExposureProgram");
  const width = firstText(tags, ["PixelXDimension", "ImageWidth"]);
  const height = firstText(tags, ["PixelYDimension", "ImageHeight"]);

  const summary = [exposure, aperture(fNumber), bias, iso === "" ? "" : `@ISO${iso}`]
    .filter((t) => t !== "")
    .join(" ");

  let megapixels = "";
  if (width !== "" && height !== "") {
    const mp = (leadingInteger(width) * leadingInteger(height)) / 1000000;
    megapixels = Number.isFinite(mp) ? `${roundAway(mp, 1)} Mpix` : "";
  }

  const rows: ExifRow[] = [
    { label: "Date & Time", value: date },
    { label: "Camera", value: camera },
    { label: "Lens", value: lens },
    { label: "Lens at", value: focal === "" ? "" : `${focal}mm` },
    { label: "WB", value: wb },
    { label: "Exp.Prog.", value: program },
    { label: "ISO", value: iso },
    { label: "Image Size", value: width !== "" && height !== "" ? `${width}×${height}` : "" },
    { label: "Megapix", value: megapixels },
    { label: "Filename", value: fileName },
  ].filter((row) => row.value !== "");
  return { summary, rows };
}

/**
 * The rows with the date as the backend read it from the file (DateTimeOriginal as written, even
 * when it is no real date), in the "Date & Time" row's place; null or "" changes nothing.
 */
export function withCaptureText(exif: ExifInfo, captureText: string | null | undefined): ExifInfo {
  if (!captureText) return exif;
  const row = { label: "Date & Time", value: captureText };
  const dated = exif.rows.some((r) => r.label === row.label);
  const rows = dated
    ? exif.rows.map((r) => (r.label === row.label ? row : r))
    : [row, ...exif.rows];
  return { ...exif, rows };
}

/**
 * The rows with the "Rating" and "Label" rows (from the photo's sidecar) before the file name;
 * "" adds none.
 */
export function withRating(exif: ExifInfo, rating: string, label = ""): ExifInfo {
  const added = [
    { label: "Rating", value: rating },
    { label: "Label", value: label },
  ].filter((row) => row.value !== "");
  if (added.length === 0) return exif;
  const rows = exif.rows.filter((row) => row.label !== "Filename");
  const fileRows = exif.rows.filter((row) => row.label === "Filename");
  return { ...exif, rows: [...rows, ...added, ...fileRows] };
}

export function fileNameOnly(fileName: string): ExifInfo {
  return { summary: "", rows: [{ label: "Filename", value: fileName }] };
}

export interface ExifSources {
  invoke: Invoke;
  parse: (bytes: ArrayBuffer) => Promise<ExifTags>;
}

async function photoBytes(
  photo: Pick<Photo, "file" | "filePath">,
  sources: ExifSources,
): Promise<ArrayBuffer | null> {
  if (photo.filePath !== null) {
    let answer: ReadSliceResult;
    try {
      answer = await sources.invoke("read_file_slice", {
        filePath: photo.filePath,
        byteLength: EXIF_HEAD_BYTES,
      });
    } catch {
      answer = { data: null, error: "failed" };
    }
    if (answer && !answer.error && typeof answer.data === "string") {
      return base64ToBytes(answer.data).buffer;
    }
    return null;
  }
  if (photo.file.size > 0 && photo.file.content) {
    return photo.file.content.arrayBuffer();
  }
  return null;
}

/**
 * The EXIF of a photo: null when no bytes could be had; throws when the reader does not
 * recognise the bytes (the caller then shows the file name alone).
 */
export async function loadExif(
  photo: Pick<Photo, "file" | "filePath">,
  sources: ExifSources,
): Promise<ExifInfo | null> {
  const bytes = await photoBytes(photo, sources);
  if (bytes === null) return null;
  let tags: ExifTags | null = null;
  let failure: unknown = null;
  try {
    tags = await sources.parse(bytes);
  } catch (error) {
    failure = error;
  }
  if (photo.filePath !== null && (tags === null || !showsAnything(tags))) {
    // The page's reader knows no EXIF here (a CR3, for one): the backend reads it with Exiv2.
    const read = await backendTags(photo.filePath, sources.invoke);
    if (read === "rejected") return null;
    if (read !== null) return buildExif(read, photo.file.name);
  }
  if (tags === null) throw failure;
  return buildExif(tags, photo.file.name);
}

/** True when the tags give the summary or a row beyond the file name. */
function showsAnything(tags: ExifTags): boolean {
  const built = buildExif(tags, "");
  return built.summary !== "" || built.rows.length > 0;
}

/**
 * The tags the backend reads with Exiv2, in the reader's form; "rejected" when Exiv2 finds the
 * file damaged; null when there is no answer (no backend).
 */
async function backendTags(
  filePath: string,
  invoke: Invoke,
): Promise<ExifTags | "rejected" | null> {
  let answer;
  try {
    answer = await invoke("read_camera_metadata", { filePath });
  } catch {
    return null;
  }
  if (!answer || answer.error !== null || answer.tags === null) return "rejected";
  const tags: ExifTags = {};
  for (const [name, description] of Object.entries(answer.tags)) {
    tags[name] = { description };
  }
  return tags;
}

/** The metadata reader, loaded on first use. */
export async function parseWithExifReader(bytes: ArrayBuffer): Promise<ExifTags> {
  const { load } = await import("exifreader");
  return load(bytes) as unknown as ExifTags;
}

interface WorkerAnswer {
  id: number;
  tags?: ExifTags;
  error?: string;
}

/** The worker could not start: the heads waiting on it are parsed on the page. */
class NoWorker extends Error {}

let parser: Worker | null | undefined;
let lastRequest = 0;
const waiting = new Map<
  number,
  { resolve: (tags: ExifTags) => void; reject: (e: Error) => void }
>();

/** The worker that parses heads, started on first use; null where none can be started. */
function parserWorker(): Worker | null {
  if (parser !== undefined) return parser;
  try {
    parser =
      typeof Worker === "function"
        ? new Worker(new URL("./exifWorker.ts", import.meta.url), { type: "module" })
        : null;
  } catch {
    parser = null;
  }
  parser?.addEventListener("message", (event: MessageEvent<WorkerAnswer>) => {
    const { id, tags, error } = event.data;
    const request = waiting.get(id);
    waiting.delete(id);
    if (tags) request?.resolve(tags);
    else request?.reject(new Error(error ?? "unreadable metadata"));
  });
  // A worker that fails to load answers nothing: what waits on it is parsed here instead.
  parser?.addEventListener("error", () => {
    parser = null;
    for (const request of waiting.values()) request.reject(new NoWorker());
    waiting.clear();
  });
  return parser;
}

/**
 * The metadata reader run in a worker, so that parsing a mebibyte of metadata never holds up
 * the page while the user culls; where no worker can run, the reader runs on the page.
 */
export async function parseOffThePage(bytes: ArrayBuffer): Promise<ExifTags> {
  const worker = parserWorker();
  if (worker === null) return parseWithExifReader(bytes);
  try {
    return await new Promise<ExifTags>((resolve, reject) => {
      const id = ++lastRequest;
      waiting.set(id, { resolve, reject });
      // Copied, not transferred: the bytes stay here for the page's reader if the worker fails.
      worker.postMessage({ id, bytes });
    });
  } catch (error) {
    if (error instanceof NoWorker) return parseWithExifReader(bytes);
    throw error;
  }
}
