import { afterEach, describe, expect, it } from "vitest";
import { BridgeMissingError, invoke, post } from "./invoke";

type Posted = { cmd: string; args: Record<string, unknown> };

/**
 * The native handler: the page posts each call as JSON text, which must parse to {cmd, args};
 * `answer` gives what crosses back, the JSON text of the record.
 */
function installBridge(answer: (message: Posted) => Promise<unknown>) {
  const postMessage = (text: unknown) => {
    if (typeof text !== "string") throw new Error("the call did not cross as text");
    return answer(JSON.parse(text) as Posted);
  };
  (globalThis as { window?: unknown }).window = {
    webkit: { messageHandlers: { bridge: { postMessage } } },
  };
}

afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
});

describe("invoke", () => {
  it("rejects with BridgeMissingError when there is no native bridge", async () => {
    (globalThis as { window?: unknown }).window = {};
    await expect(invoke("get_app_version")).rejects.toBeInstanceOf(BridgeMissingError);
  });

  it("posts the command name and arguments and resolves with the parsed record", async () => {
    const posted: Posted[] = [];
    installBridge(async (message) => {
      posted.push(message);
      return message.cmd === "get_app_version"
        ? '"1.0.0"'
        : '{"error":null,"files":[{"name":"a.NEF","path":"/photos/a.NEF","size":3}]}';
    });
    await expect(invoke("get_app_version")).resolves.toBe("1.0.0");
    await expect(invoke("list_folder", { folderPath: "/photos" })).resolves.toEqual({
      error: null,
      files: [{ name: "a.NEF", path: "/photos/a.NEF", size: 3 }],
    });
    expect(posted).toEqual([
      { cmd: "get_app_version", args: {} },
      { cmd: "list_folder", args: { folderPath: "/photos" } },
    ]);
  });

  it.each([
    ["null", null],
    ["false", false],
    ["0", 0],
    ['""', ""],
  ])("resolves with the record %s as it is", async (text, record) => {
    installBridge(async () => text);
    await expect(post("anything")).resolves.toBe(record);
  });

  it("keeps the exact rejection text of the backend", async () => {
    installBridge(() => Promise.reject(new Error("Command nope not found")));
    await expect(post("nope")).rejects.toThrow(/^Command nope not found$/);
  });

  it.each([
    ["text that is not JSON", "/photos/a.NEF"],
    ["a value tree instead of text", { files: [] }],
    ["nothing", undefined],
  ])("rejects with an Error when the answer is %s", async (_, answer) => {
    installBridge(async () => answer);
    const call = post("list_folder");
    await expect(call).rejects.toBeInstanceOf(Error);
    await expect(call).rejects.toThrow("The answer to list_folder is not JSON text");
  });
});
