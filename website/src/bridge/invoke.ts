// The UI's one doorway to the backend: invoke(name, args) posts {cmd, args} to the
// native "bridge" message handler as one JSON text and returns its Promise. The handler
// answers each call with the record's JSON text, one string, parsed here. Both ways cross as
// text because JSON.stringify and JSON.parse are native and fast, while a value tree handed
// across by the web view is copied field by field on the page's thread (150 ms for the
// 10,000 file names of a large folder's session). In a plain browser there is no bridge and
// every call rejects, so callers fall back.

import type { ArgsParameter, CommandName, CommandResult } from "./commands";

interface BridgeHandler {
  /**
   * Takes the JSON text of {cmd, args}; resolves with the answer's JSON text, or rejects with
   * the backend's own text.
   */
  postMessage(message: string): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { bridge?: BridgeHandler } };
  }
}

export class BridgeMissingError extends Error {
  constructor() {
    super("The Velmora backend is not available");
    this.name = "BridgeMissingError";
  }
}

function bridgeHandler(): BridgeHandler | undefined {
  return typeof window === "undefined" ? undefined : window.webkit?.messageHandlers?.bridge;
}

/** Posts any command by name, unchecked; the typed `invoke` below is the one views use. */
export async function post(name: string, args: Record<string, unknown> = {}): Promise<unknown> {
  const bridge = bridgeHandler();
  if (!bridge) {
    throw new BridgeMissingError();
  }
  let text: unknown;
  try {
    text = await bridge.postMessage(JSON.stringify({ cmd: name, args }));
  } catch (error) {
    // The native side rejects with a plain message; keep exactly that text.
    throw error instanceof Error ? error : new Error(String(error));
  }
  if (typeof text !== "string") {
    throw new Error(`The answer to ${name} is not JSON text`);
  }
  try {
    return JSON.parse(text) as unknown;
  } catch {
    throw new Error(`The answer to ${name} is not JSON text`);
  }
}

export function invoke<N extends CommandName>(
  name: N,
  ...[args]: ArgsParameter<N>
): Promise<CommandResult<N>> {
  return post(name, args ?? {}) as Promise<CommandResult<N>>;
}

/** Asks the desktop to open a web address or a folder; a failure shows nothing. */
export function openQuietly(target: { url: string } | { path: string }): void {
  const call = "url" in target ? invoke("open_external", target) : invoke("open_path", target);
  call.catch(() => undefined);
}
