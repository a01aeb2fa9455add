// Stands in for the native bridge in UI tests: every `invoke` reaches `postMessage` with the
// call parsed from the JSON text the page posts, and the answer crosses back as JSON text, as
// the native bridge's does.

type PostMessage = (message: { cmd: string; args: Record<string, unknown> }) => Promise<unknown>;

export function installFakeBridge(postMessage: PostMessage): void {
  window.webkit = {
    messageHandlers: {
      bridge: {
        postMessage: async (message) =>
          JSON.stringify((await postMessage(JSON.parse(message))) ?? null),
      },
    },
  };
}
