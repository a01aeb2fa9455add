// Progress of the long file operations (export, trash, permanent delete). A call that carries
// an `operation` name makes the backend dispatch "velmora-progress" events on the window while
// it runs, each with an OperationProgress as its detail; cancel_operation with that name asks
// the call to stop, and its answer then says `cancelled`.

import type { CommandArgs, CommandResult } from "./commands";
import { invoke, post } from "./invoke";

/** Files (and for an export, bytes) done so far, against totals known from the start. */
export interface OperationProgress {
  operation: string;
  done: number;
  total: number;
  bytesDone: number;
  bytesTotal: number;
}

export const PROGRESS_EVENT = "velmora-progress";

type NamedCommand = "export_to_folder" | "trash_files" | "delete_permanent";

let named = 0;

/** A name that no other operation of this page (nor of an earlier load of it) has taken. */
export function operationName(prefix: string): string {
  named += 1;
  return `${prefix}-${Date.now()}-${named}`;
}

function isProgress(value: unknown): value is OperationProgress {
  if (typeof value !== "object" || value === null) return false;
  const record = value as Record<string, unknown>;
  return (
    typeof record.operation === "string" &&
    ["done", "total", "bytesDone", "bytesTotal"].every((key) => typeof record[key] === "number")
  );
}

/** Hands each progress report of `operation` to `listener` until the returned function runs. */
export function watchProgress(
  operation: string,
  listener: (progress: OperationProgress) => void,
): () => void {
  const onEvent = (event: Event) => {
    const detail: unknown = (event as CustomEvent<unknown>).detail;
    if (isProgress(detail) && detail.operation === operation) listener(detail);
  };
  window.addEventListener(PROGRESS_EVENT, onEvent);
  return () => window.removeEventListener(PROGRESS_EVENT, onEvent);
}

/** Asks the operation to stop; a failed call counts as nothing to stop. */
export function cancelOperation(operation: string): Promise<boolean> {
  return invoke("cancel_operation", { operation }).catch(() => false);
}

/**
 * Calls `command` as the operation `operation`, handing its progress reports to `onProgress`
 * until it answers.
 */
export async function invokeWithProgress<N extends NamedCommand>(
  command: N,
  args: CommandArgs<N>,
  operation: string,
  onProgress: (progress: OperationProgress) => void,
): Promise<CommandResult<N>> {
  const stop = watchProgress(operation, onProgress);
  try {
    // `args` are the command's own, checked where this is called; the name is added to them.
    return (await post(command, { ...args, operation })) as CommandResult<N>;
  } finally {
    stop();
  }
}
