// The UI's one doorway to the backend: invoke(name, args) posts {cmd, args} to the
// native "bridge" message handler and returns its Promise. In a plain browser there is
// no bridge and every call rejects, so callers fall back.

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

export function hasBridge(): boolean {
  return bridgeHandler() !== undefined;
}

export async function invoke<T = unknown>(
  name: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  const bridge = bridgeHandler();
  if (!bridge) {
    throw new BridgeMissingError();
  }
  try {
    return (await bridge.postMessage({ cmd: name, args })) as T;
  } catch (error) {
    // The native side rejects with a plain message; keep exactly that text.
    throw error instanceof Error ? error : new Error(String(error));
  }
}
