// The UI's one doorway to the backend: invoke(name, args) posts {cmd, args} to the
// native "bridge" message handler and returns its Promise. The handler answers each call with
// the record's JSON text, one string, parsed here (JSON.parse is native and fast; a value tree
// handed over by the web view is built field by field on the page's thread). In a plain
// browser there is no bridge and every call rejects, so callers fall back.

import type { ArgsParameter, CommandName, CommandResult } from "./commands";

interface BridgeHandler {
  /** Resolves with the answer's JSON text, or rejects with the backend's own text. */
  postMessage(message: { cmd: string; args: Record<string, unknown> }): Promise<unknown>;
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
    text = await bridge.postMessage({ cmd: name, args });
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
