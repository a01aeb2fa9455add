// Records shared by every view of a culling session.

export type Decision = "keep" | "delete" | "star";

/** A photo's colour label. */
export type ColorLabel = "red" | "yellow" | "green" | "blue";

/** How this window took a photo's file away: moved to the Trash or deleted for good. */
export type Removal = "trash" | "deleted";

/** The file a photo was made from, as the intake handed it over. */
export interface SourceFile {
  name: string;
  /** MIME type from the chooser or drop source; empty for listed entries. */
  type: string;
  /** Size of the readable content; 0 for listed entries. */
  size: number;
  /** Readable bytes of chosen and dropped files; absent for listed entries. */
  content?: Blob;
  /** Absolute path of an entry that came from a folder listing. */
  path?: string;
  /** Size of an entry that came from a folder listing. */
  listedSize?: number;
  /** Modification time of a listed entry, nanoseconds since the epoch as decimal text. */
  modifiedNs?: string;
  /** The sub-folder of the opened folder holding a listed entry ("DCIM/100NIKON"), if any. */
  subfolder?: string;
}

/** An intake item is a source file; listed entries also carry `path` and `listedSize`. */
export type IntakeItem = SourceFile;

/** What another photo tool wrote in the photo's XMP sidecar: a hint, never a decision. */
export interface SidecarHint {
  /** xmp:Rating as written ("-1" rejected, "1"…"5" stars), or null. */
  rating: string | null;
  /** xmp:Label as written, or null. */
  label: string | null;
}

/** One file of a photo on disk or in memory: its source, its path where listed, its size. */
export interface PhotoFile {
  file: SourceFile;
  filePath: string | null;
  fileSize: number;
}

/**
 * One photo of a culling session. `file`, `filePath` and `fileSize` are its own file's (the
 * RAW file of a RAW + JPEG pair); `companion` is the pair's JPEG or HEIC file. A decision, an
 * export, a move to the Trash and a deletion apply to both files.
 */
export interface Photo extends PhotoFile {
  /** The JPEG (or HEIC) the camera wrote beside this RAW file; null or absent for one file. */
  companion?: PhotoFile | null;
  url: string | null;
  isRaw: boolean;
  decision: Decision | null;
  loading: boolean;
  error: string | null;
  /**
   * The preview reduced to 2400 pixels on the long side, where the camera's preview is larger:
   * the card shows it instead of scaling megapixels down at every paint.
   */
  displayUrl?: string | null;
  /** A small picture made from the preview for the photo list; kept when the preview is let go. */
  thumbUrl?: string | null;
  /** True once the list's small picture could not be made; the row shows the extension. */
  thumbFailed?: boolean;
  /** Set once this window moved the file to the Trash or deleted it; it is never read again. */
  removed?: Removal | null;
  /** The rating and label another tool left in the photo's sidecar, read when the folder opened. */
  sidecarHint?: SidecarHint | null;
  /** "Could not update IMG_0001.xmp: <reason>" while the photo's sidecar could not be written. */
  sidecarNotice?: string | null;
  /** Why the file is damaged, where its picture is only what of it decodes. */
  damage?: string | null;
  /** The photographer's own clockwise turn (0, 90, 180 or 270), on top of the camera's. */
  turn?: Turn;
  /** Stars given in this app, 0–5 (absent = 0). */
  stars?: number;
  /** The colour label given in this app (absent = none). */
  label?: ColorLabel | null;
  /** When the photo was taken, ms since the epoch; null when the file has no usable time. */
  captureMs?: number | null;
  /** The photo's EXIF DateTimeOriginal as written, or null. */
  captureText?: string | null;
}

export type Turn = 0 | 90 | 180 | 270;

export interface HistoryEntry {
  index: number;
  prevDecision: Decision | null;
}

export interface DecisionCounts {
  keep: number;
  delete: number;
  star: number;
}
