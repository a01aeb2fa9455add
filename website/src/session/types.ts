// Records shared by every view of a culling session.

export type Decision = "keep" | "delete" | "star";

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
  /** Modification time of a listed entry, where the listing gives one. */
  mtime?: number | null;
}

/** An intake item is a source file; listed entries also carry `path` and `listedSize`. */
export type IntakeItem = SourceFile;

export interface Photo {
  file: SourceFile;
  filePath: string | null;
  fileSize: number;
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
}

export interface HistoryEntry {
  index: number;
  prevDecision: Decision | null;
}

export interface DecisionCounts {
  keep: number;
  delete: number;
  star: number;
}
