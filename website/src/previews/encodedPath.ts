// A file path as it goes into the address of a picture the backend serves (preview://).

const unreserved = /[A-Za-z0-9\-._~/]/;

/** A path with every byte outside the unreserved set (and "/") percent-encoded. */
export function encodedPath(path: string): string {
  let encoded = "";
  for (const byte of new TextEncoder().encode(path)) {
    const ch = String.fromCharCode(byte);
    encoded +=
      byte < 0x80 && unreserved.test(ch)
        ? ch
        : "%" + byte.toString(16).toUpperCase().padStart(2, "0");
  }
  return encoded;
}
