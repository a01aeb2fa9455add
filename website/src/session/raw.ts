// The UI's own RAW test, over the camera RAW extensions it knows: every type dcraw develops,
// the same list as the backend's (src/previews/formats.cpp).

export const rawExtensions: readonly string[] = [
  ".arw",
  ".sr2",
  ".srf",
  ".cr2",
  ".cr3",
  ".nef",
  ".nrw",
  ".orf",
  ".rw2",
  ".raf",
  ".dng",
  ".pef",
  ".x3f",
  ".3fr",
  ".mef",
  ".mrw",
  ".erf",
  ".crw",
  ".kdc",
  ".dcr",
  ".k25",
  ".srw",
  ".mos",
  ".iiq",
  ".fff",
  ".rwl",
  ".raw",
];

/** The part after the last full stop (the whole name when it has none). */
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot < 0 ? name : name.slice(dot + 1);
}

const rawExtensionSet = new Set(rawExtensions.map((extension) => extension.slice(1)));

export function isRawFile(name: string): boolean {
  return rawExtensionSet.has(extensionOf(name).toLowerCase());
}
