// Stands in for the native bridge in UI tests: every `invoke` reaches `postMessage`.

type PostMessage = (message: { cmd: string; args: Record<string, unknown> }) => Promise<unknown>;

export function installFakeBridge(postMessage: PostMessage): void {
  window.webkit = { messageHandlers: { bridge: { postMessage } } };
}
