/// <reference types="node" />
// The real camera files of the repository, for tests that parse real file heads.
// They are part of the repository: a test that needs them fails when they are absent.
import { existsSync, readFileSync } from "node:fs";
import { resolve } from "node:path";

export const RAW_DIR =
  process.env.VELMORA_FIXTURES ??
  // Vitest runs in website/.
  resolve(process.cwd(), "../fixtures/raw");

if (!existsSync(RAW_DIR)) throw new Error(`the camera fixtures are absent (${RAW_DIR})`);
export const fixturesMissing = false;

/** The first `length` bytes of a fixture, or an empty buffer when the fixtures are absent. */
export function fixtureHead(name: string, length = 1048576): Buffer {
  return fixturesMissing ? Buffer.alloc(0) : readFileSync(`${RAW_DIR}/${name}`).subarray(0, length);
}

/** The same head as an ArrayBuffer of its own, as the metadata reader takes it. */
export function fixtureHeadBuffer(name: string, length = 1048576): ArrayBuffer {
  const head = fixtureHead(name, length);
  return head.buffer.slice(head.byteOffset, head.byteOffset + head.length) as ArrayBuffer;
}
