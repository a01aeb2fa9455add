import { afterEach, describe, expect, it } from "vitest";
import { BridgeMissingError, invoke, post } from "./invoke";

type Posted = { cmd: string; args: Record<string, unknown> };

function installBridge(answer: (message: Posted) => Promise<unknown>) {
  (globalThis as { window?: unknown }).window = {
    webkit: { messageHandlers: { bridge: { postMessage: answer } } },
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

  it("posts the command name and arguments and resolves with the answer", async () => {
    const posted: Posted[] = [];
    installBridge(async (message) => {
      posted.push(message);
      return "1.0.0";
    });
    await expect(invoke("get_app_version")).resolves.toBe("1.0.0");
    await invoke("list_folder", { folderPath: "/photos" });
    expect(posted).toEqual([
      { cmd: "get_app_version", args: {} },
      { cmd: "list_folder", args: { folderPath: "/photos" } },
    ]);
  });

  it("keeps the exact rejection text of the backend", async () => {
    installBridge(() => Promise.reject(new Error("Command nope not found")));
    await expect(post("nope")).rejects.toThrow(/^Command nope not found$/);
  });
});
