// The app's processes as the system sees them, read from /proc.
import { readdirSync, readFileSync } from "node:fs";

/** The app's web content processes: those whose HOME is the app's own temporary one. */
export function webProcessesOf(app) {
  return readdirSync("/proc")
    .filter((name) => /^\d+$/.test(name))
    .filter((pid) => {
      try {
        const comm = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
        const environ = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
        return comm === "WebKitWebProces" && environ.includes(`HOME=${app.home}`);
      } catch {
        return false; // gone, or not ours to read
      }
    });
}

/** Resident memory of the app's web content processes, in MiB. */
export function webProcessMemoryMiB(app) {
  let total = 0;
  for (const pid of webProcessesOf(app)) {
    try {
      const rss = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
      total += rss ? Number(rss[1]) / 1024 : 0;
    } catch {
      // the process went away
    }
  }
  return Math.round(total);
}

/** Resident sizes in MiB of a process's anonymous mappings of 64 MiB or more, [heap] apart. */
export function largeAnonymousMappingsMiB(pid) {
  const large = [];
  let anonymous = false;
  for (const line of readFileSync(`/proc/${pid}/smaps`, "utf8").split("\n")) {
    const mapping = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ (\d+)\s*(.*)$/.exec(line);
    if (mapping) {
      anonymous = mapping[1] === "0" && mapping[2] === "";
      continue;
    }
    const rss = /^Rss:\s+(\d+) kB/.exec(line);
    if (rss && anonymous && Number(rss[1]) >= 64 * 1024) large.push(Math.round(rss[1] / 1024));
  }
  return large;
}
