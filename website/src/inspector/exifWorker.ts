// Parses a file head's metadata off the page's thread and sends back each tag's description,
// which is all the EXIF section reads.

import { load } from "exifreader";

interface Request {
  id: number;
  bytes: ArrayBuffer;
}

self.onmessage = (event: MessageEvent<Request>) => {
  const { id, bytes } = event.data;
  try {
    const tags: Record<string, { description: unknown }> = {};
    for (const [name, tag] of Object.entries(load(bytes))) {
      tags[name] = { description: (tag as { description?: unknown } | undefined)?.description };
    }
    self.postMessage({ id, tags });
  } catch (error) {
    self.postMessage({ id, error: error instanceof Error ? error.message : String(error) });
  }
};
