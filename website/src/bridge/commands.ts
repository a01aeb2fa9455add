// The backend's commands: for each name, the arguments it reads and the record it answers.
// The native command table is the other half of this map; a name or a field changed there
// changes here.

export interface FileEntry {
  name: string;
  path: string;
  size: number;
  /** Modification time, where the listing gives one. */
  mtime?: number | null;
}

export interface ListFolderResult {
  error: string | null;
  files: FileEntry[] | null;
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
}

export interface ExportResult {
  error?: string | null;
  succeeded?: number;
  failed?: number;
  destDir?: string | null;
  results?: FileOpResult[] | null;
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
 * Where a decode waits in the backend's queue: 0 for the current photo, 1 for the next, 2 or
 * more (or none) for the rest. Among equal priorities the newest request runs first.
 */
type DecodeOrder = { priority?: number };

export interface Commands {
  open_folder_dialog: { args: NoArgs; result: string | null };
  list_folder: { args: { folderPath: string }; result: ListFolderResult };
  resolve_path: { args: { folderName?: string; userPath?: string }; result: ResolveResult };
  read_file_slice: { args: { filePath: string; byteLength?: number }; result: ReadSliceResult };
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
  trash_files: { args: { files: string[] }; result: TrashResult };
  delete_permanent: { args: { files: string[]; confirm: boolean }; result: TrashResult };
  export_to_folder: {
    args: { sourcePaths: string[]; targetFolder: string; folderName: string };
    result: ExportResult;
  };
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
