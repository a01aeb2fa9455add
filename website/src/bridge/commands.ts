// The backend's commands: for each name, the arguments it reads and the record it answers.
// The native command table is the other half of this map; a name or a field changed there
// changes here.

import type { ColorLabel, Decision } from "../session/types";
import type { PreviewPriority } from "../previews/previewUrl";

export interface FileEntry {
  name: string;
  path: string;
  size: number;
  /** Modification time in nanoseconds since the epoch, as decimal text (exact). */
  modifiedNs?: string;
  /** The sub-folder of a listed folder holding the file ("DCIM/100NIKON"); "" for its own. */
  folder?: string;
}

/** A file of a folder as saved sessions know it: its own name, size and modification time. */
export interface SessionFile {
  fileName: string;
  size: number;
  modifiedNs: string;
}

/** A photo's stars (0–5, absent is 0) and colour label (absent is none), as saved and written. */
export type RatingFields = {
  stars?: number;
  label?: ColorLabel | null;
};

/** One file's saved state. */
export interface SessionFileState extends SessionFile, RatingFields {
  decision: "keep" | "delete" | "star" | null;
  rotation: number;
}

/** Where saving stands: every change committed, or how many wait in memory and why. */
export interface SaveStatus {
  saved: boolean;
  pending: number;
  error: string | null;
}

export interface OpenedSession {
  /** The folder's real path, under which its session is saved; null when it was not found. */
  folder: string | null;
  saved: ({
    fileName: string;
    decision: "keep" | "delete" | "star" | null;
    rotation: number;
  } & RatingFields)[];
  /** Said once, when a damaged database was set aside. */
  notice: string | null;
  status: SaveStatus;
  /** The page's filters as saved with the session (JSON text the backend keeps as it is). */
  view?: string | null;
}

export interface RecentSession {
  folder: string;
  name: string;
  photoCount: number;
  decided: number;
  openedMs: number;
  exists: boolean;
}

export interface ListFolderResult {
  error: string | null;
  files: FileEntry[] | null;
  /** How many sub-folders the photos come from (0 when the folder has photos of its own). */
  subfolders?: number;
  /** How many files were left out as not photos, and their types (".gpr"), sorted. */
  notShown?: number;
  notShownTypes?: string[];
}

export interface ResolveResult {
  resolved: boolean;
  path: string | null;
  candidates?: string[] | null;
}

/** A slice of a file's head as base64, or the error that stopped the read. */
export interface ReadSliceResult {
  data: string | null;
  error: string | null;
}

/** A camera file's EXIF orientation as the backend reads it from the file's first directory. */
export interface OrientationResult {
  orientation: number | null;
  /** False for a kind of file the backend does not read (CR3, RAF …): the page reads those. */
  known: boolean;
  error: string | null;
}

export interface DecodeResult {
  jpeg?: string | null;
  error?: string | null;
  /** The preview reduced for display, when the camera's preview is larger than that. */
  displayJpeg?: string | null;
}

export interface FileOpResult {
  file: string;
  success: boolean;
  error: string | null;
}

export interface TrashResult {
  succeeded: number;
  failed: number;
  results: FileOpResult[];
  /** The XMP sidecars that went with the files, one entry each. */
  sidecars?: FileOpResult[];
  /** Stopped by cancel_operation: `results` list the files handled before. */
  cancelled?: boolean;
}

export interface ExportResult {
  error?: string | null;
  succeeded?: number;
  failed?: number;
  destDir?: string | null;
  results?: FileOpResult[] | null;
  /** The XMP sidecars copied beside the copies, one entry each. */
  sidecars?: FileOpResult[];
  /** Stopped by cancel_operation: `results` list the files handled before. */
  cancelled?: boolean;
}

/** What writing a photo's decision into its XMP sidecars did. */
export interface SidecarWriteResult {
  file: string;
  /** The sidecars written. */
  sidecars: string[];
  /** "Could not update IMG_0001.xmp: <reason>" when one could not be written. */
  notice: string | null;
}

export interface SidecarHintEntry {
  file: string;
  rating: string | null;
  label: string | null;
}

/** EXIF read by the backend, described as the page's reader describes its tags. */
export interface CameraMetadataResult {
  tags: Record<string, string> | null;
  error: string | null;
}

/** A file whose capture time is asked for: its path, size and modification time. */
export interface CaptureTimeFile {
  path: string;
  size: number;
  modifiedNs: string;
}

export interface CaptureTime {
  path: string;
  /** DateTimeOriginal with its sub-seconds and offset, ms since the epoch; null when unusable. */
  captureMs: number | null;
  /** DateTimeOriginal as written in the file, or null. */
  captureText: string | null;
}

export interface CaptureTimesResult {
  times: CaptureTime[];
  /** How many were read from the files, and how many the session store answered. */
  read: number;
  cached: number;
}

/** A path a launch asked to open that cannot be opened, and why. */
export interface RefusedPath {
  path: string;
  reason: string;
}

/**
 * What one launch of the app asked the window to open (its command line, or a file manager's
 * "Open With"): one folder, or photo files with their paths, and the paths refused.
 */
export interface OpenRequest {
  folderPath: string | null;
  files: FileEntry[];
  refused: RefusedPath[];
}

/** What the preview cache on disk holds: its size, its file count, its bound and its folder. */
export interface PreviewCacheInfo {
  bytes: number;
  files: number;
  boundBytes: number;
  folder: string;
}

type NoArgs = Record<string, never>;

/**
 * Where a decode waits in the backend's one preview queue, by the names preview addresses use:
 * the current photo, then the next, then the rest (also without a priority). Among equal
 * priorities the newest request runs first.
 */
type DecodeOrder = { priority?: PreviewPriority };

/**
 * Names a file operation so that its progress reaches the page and it can be cancelled
 * (see ./progress.ts).
 */
type Named = { operation?: string };

export interface Commands {
  open_folder_dialog: { args: NoArgs; result: string | null };
  /** The oldest open request not yet taken, or null. */
  take_open_request: { args: NoArgs; result: OpenRequest | null };
  list_folder: { args: { folderPath: string }; result: ListFolderResult };
  resolve_path: { args: { folderName?: string; userPath?: string }; result: ResolveResult };
  read_file_slice: { args: { filePath: string; byteLength?: number }; result: ReadSliceResult };
  read_orientation: { args: { filePath: string }; result: OrientationResult };
  open_path: { args: { path: string }; result: null };
  open_external: { args: { url: string }; result: null };
  get_app_version: { args: NoArgs; result: string };
  check_dcraw: { args: NoArgs; result: boolean };
  decode_raw_path: { args: { filePath: string } & DecodeOrder; result: DecodeResult | null };
  decode_raw_bytes: {
    args: { filename: string; data: string } & DecodeOrder;
    result: DecodeResult | null;
  };
  jpeg_rendition_bytes: {
    args: { filename: string; data: string } & DecodeOrder;
    result: DecodeResult | null;
  };
  preview_cache_info: { args: NoArgs; result: PreviewCacheInfo };
  preview_cache_clear: { args: NoArgs; result: PreviewCacheInfo };
  trash_files: { args: { files: string[] } & Named; result: TrashResult };
  delete_permanent: { args: { files: string[]; confirm: boolean } & Named; result: TrashResult };
  export_to_folder: {
    args: { sourcePaths: string[]; targetFolder: string; folderName: string } & Named;
    result: ExportResult;
  };
  write_xmp_rating: {
    /** `companionPath`: the other file of a RAW + JPEG pair, which may share the sidecar. */
    args: {
      filePath: string;
      decision: Decision | null;
      withExtension: boolean;
      companionPath?: string | null;
    } & RatingFields;
    result: SidecarWriteResult;
  };
  /** Brings the sidecars the app wrote up to date with these (saved) decisions and ratings. */
  sync_xmp_ratings: {
    args: { photos: ({ filePath: string; decision: Decision | null } & RatingFields)[] };
    result: { results: SidecarWriteResult[] };
  };
  restore_xmp_ratings: { args: { files: string[] }; result: { results: SidecarWriteResult[] } };
  read_xmp_hints: { args: { files: string[] }; result: { hints: SidecarHintEntry[] } };
  read_camera_metadata: { args: { filePath: string }; result: CameraMetadataResult };
  open_session: {
    /** Without `files`, the saved files are measured in the folder itself. */
    args: { folderPath: string; files?: SessionFile[]; photoCount?: number };
    result: OpenedSession;
  };
  save_session_photo: {
    args: { folderPath: string; files: SessionFileState[] };
    result: SaveStatus;
  };
  save_session_view: { args: { folderPath: string; view: string }; result: SaveStatus };
  /** At most 1000 files a call; times are kept with the folder's session when one is given. */
  read_capture_times: {
    args: { folderPath: string | null; files: CaptureTimeFile[] };
    result: CaptureTimesResult;
  };
  start_fresh_session: { args: { folderPath: string }; result: SaveStatus };
  mark_session_moved: {
    args: { folderPath: string; fileNames: string[]; how: "trash" | "deleted" };
    result: SaveStatus;
  };
  forget_session: { args: { folderPath: string }; result: SaveStatus };
  recent_sessions: { args: NoArgs; result: { sessions: RecentSession[]; status: SaveStatus } };
  retry_session_saves: { args: NoArgs; result: SaveStatus };
  /** Asks the named operation to stop; false when none of that name is under way. */
  cancel_operation: { args: { operation: string }; result: boolean };
}

export type CommandName = keyof Commands;
export type CommandArgs<N extends CommandName> = Commands[N]["args"];
export type CommandResult<N extends CommandName> = Commands[N]["result"];

/** The arguments of a call: optional for a command that reads none. */
export type ArgsParameter<N extends CommandName> =
  NoArgs extends CommandArgs<N> ? [args?: CommandArgs<N>] : [args: CommandArgs<N>];

/** A typed call of one command, as `invoke` makes it; tests hand in their own. */
export type Invoke = <N extends CommandName>(
  name: N,
  ...args: ArgsParameter<N>
) => Promise<CommandResult<N>>;
