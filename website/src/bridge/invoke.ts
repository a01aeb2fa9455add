// The UI's one doorway to the backend: invoke(name, args) posts {cmd, args} to the
// native "bridge" message handler and returns its Promise. In a plain browser there is
// no bridge and every call rejects, so callers fall back.

import type { ArgsParameter, CommandName, CommandResult } from "./commands";

interface BridgeHandler {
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
  try {
    return await bridge.postMessage({ cmd: name, args });
  } catch (error) {
    // The native side rejects with a plain message; keep exactly that text.
    throw error instanceof Error ? error : new Error(String(error));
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
