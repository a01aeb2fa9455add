// Stands in for the native bridge in UI tests: every `invoke` reaches `postMessage`, whose
// answer crosses as JSON text, as the native bridge's does.

type PostMessage = (message: { cmd: string; args: Record<string, unknown> }) => Promise<unknown>;

export function installFakeBridge(postMessage: PostMessage): void {
  window.webkit = {
    messageHandlers: {
      bridge: {
        postMessage: async (message) => JSON.stringify((await postMessage(message)) ?? null),
      },
    },
  };
}
