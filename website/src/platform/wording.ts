// Texts that name macOS tools keep their macOS wording in the views; on other systems this
// table gives the local wording. Views pass every such text through `platformText`.

const linuxWording: Record<string, string> = {
  "Open folder in Finder →": "Open folder in file manager →",
  "Open in Finder →": "Open in file manager →",
  "/Users/yourname/Desktop/Shoot2024": "/home/yourname/Pictures/Shoot2024",
  "brew install dcraw": "sudo apt install dcraw",
  "Mac tip: open Terminal → drag folder in → path appears → copy & paste":
    "Tip: open a terminal → drag the folder in → path appears → copy & paste",
  "https://formulae.brew.sh/formula/dcraw": "https://www.dechifro.org/dcraw/",
};

export function isMac(userAgent: string = globalThis.navigator?.userAgent ?? ""): boolean {
  return /Macintosh|Mac OS X/.test(userAgent);
}

export function platformText(macText: string, userAgent?: string): string {
  if (isMac(userAgent)) {
    return macText;
  }
  let text = macText;
  for (const [mac, linux] of Object.entries(linuxWording)) {
    text = text.split(mac).join(linux);
  }
  return text;
}

// Counted nouns: every text that gives a count says it through `counted`, so that one file,
// photo or decision is never "1 files".

const units = {
  photo: ["photo", "photos"],
  file: ["file", "files"],
  favourite: ["favourite", "favourites"],
  keep: ["keep", "keeps"],
  decision: ["decision", "decisions"],
  folder: ["folder", "folders"],
} as const;

export type CountUnit = keyof typeof units;

const numbers = new Intl.NumberFormat("en-US");

/** "1 file", "15 files", "2,400 photos". */
export function counted(count: number, unit: CountUnit): string {
  const [one, many] = units[unit];
  return `${numbers.format(count)} ${count === 1 ? one : many}`;
}
