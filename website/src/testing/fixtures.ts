/// <reference types="node" />
// The real camera files beside the repository, for tests that parse real file heads.
// Those tests skip when the files are absent.
import { existsSync, readFileSync } from "node:fs";
import { resolve } from "node:path";

export const RAW_DIR =
  process.env.VELMORA_FIXTURES ??
  // Vitest runs in website/; the fixtures sit beside the repository.
  resolve(process.cwd(), "../../shared/fixtures/raw");

export const fixturesMissing = !existsSync(RAW_DIR);

/** The first `length` bytes of a fixture, or an empty buffer when the fixtures are absent. */
export function fixtureHead(name: string, length = 1048576): Buffer {
  return fixturesMissing ? Buffer.alloc(0) : readFileSync(`${RAW_DIR}/${name}`).subarray(0, length);
}

/** The same head as an ArrayBuffer of its own, as the metadata reader takes it. */
export function fixtureHeadBuffer(name: string, length = 1048576): ArrayBuffer {
  const head = fixtureHead(name, length);
  return head.buffer.slice(head.byteOffset, head.byteOffset + head.length) as ArrayBuffer;
}
