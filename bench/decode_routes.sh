#!/usr/bin/env bash
# Times whole preview routes on camera-sized RAW files against baselines run in the same
# invocation, and reports medians and ratios; also counts the bytes read from the photo on
# the thumbnail route.
#   bench/decode_routes.sh [BUILD_DIR] [RUNS]
# Needs hyperfine, exiftool, dcraw, strace, python3 and the decode_cli_bench and decode_bench programs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
runs=${2:-20}
cli="$build/bench/decode_cli_bench"
fixtures=${VELMORA_FIXTURES_DIR:-$here/../fixtures/raw}
corpus=${VELMORA_BENCH_CORPUS:-${TMPDIR:-/tmp}/velmora_bench_corpus}
results=$(mktemp -d "${TMPDIR:-/tmp}/velmora_routes_XXXXXX")
trap 'rm -rf "$results"' EXIT

[ -x "$cli" ] || { echo "missing $cli (build the decode_cli_bench target)" >&2; exit 1; }

# The corpus: each preview-only fixture followed by filler up to its camera's file size.
mkdir -p "$corpus"
make_item() { # name fixture size
  local target="$corpus/$1"
  if [ ! -f "$target" ] || [ "$(stat -c %s "$target")" != "$3" ]; then
    { cat "$fixtures/$2"; head -c $(($3 - $(stat -c %s "$fixtures/$2"))) /dev/urandom; } >"$target"
  fi
}
make_item D7100.NEF preview-only/Nikon_D7100_NEF.NEF 28000000
make_item A55V.ARW preview-only/Sony_SLT-A55V_ARW.ARW 18000000
make_item 1DsMk3.CR2 preview-only/Canon_EOS-1Ds-Mark-III_CR2.CR2 25000000
make_item R6.CR3 preview-only/Canon_EOS-R6_Canon-R6-pruned.CR3 22000000
[ -f "$corpus/KissX4.dng" ] || cp "$fixtures/Canon_EOS-Kiss-X4_colorchart.dng" "$corpus/KissX4.dng"

# Our route runs in a warm process (as in the app, where libvips and the dispatcher are set up
# once); the baselines are the programs a literal implementation would start, timed by
# hyperfine. Both in the same invocation, on the same files.
time_routes() { # label file
  local file="$corpus/$2"
  echo "== $1 ($(stat -c %s "$file") bytes)"
  "$cli" decode_raw_path "$file" "$runs" >"$results/$1.velmora.json"
  "$cli" preview "$file" "$runs" >"$results/$1.preview.json"
  hyperfine -N --warmup 3 --runs "$runs" --export-json "$results/$1.json" --style basic \
    -n literal "sh $here/literal_route.sh $file" \
    -n exiftool "exiftool -b -PreviewImage $file" >/dev/null
}

for item in nef:D7100.NEF arw:A55V.ARW cr2:1DsMk3.CR2 cr3:R6.CR3; do
  time_routes "${item%%:*}" "${item#*:}"
done

# The full decode: dcraw alone and the whole route timed in turns in one process, so that
# both see the same machine load.
echo "== full decode (KissX4.dng)"
VELMORA_BENCH_CORPUS="$corpus" "$build/bench/decode_bench" \
  --benchmark_filter=FullDecodeConversionShare --benchmark_repetitions=3 \
  --benchmark_format=json >"$results/full_share.json"

# Bytes read from the photo (or its working-copy link) by every process of one call.
strace -f -qq -e trace=openat,read,pread64,close -s 0 -o "$results/strace.txt" \
  "$cli" decode_raw_path "$corpus/D7100.NEF" 0 >/dev/null

python3 - "$results" "$corpus/D7100.NEF" <<'PY'
import json, re, statistics, sys, os
results, nef = sys.argv[1], sys.argv[2]

def medians(name):
    data = json.load(open(os.path.join(results, name + ".json")))["results"]
    found = {r["command"]: statistics.median(r["times"]) * 1000 for r in data}
    ours = json.load(open(os.path.join(results, name + ".velmora.json")))
    found["velmora"] = ours["median_ms"]
    found["velmora_text"] = ours["record_text_median_ms"]
    found["source"] = ours["source"]
    found["preview"] = json.load(open(os.path.join(results, name + ".preview.json")))
    return found

print("\nroute medians (ms), warm cache")
for label in ["nef", "arw", "cr2", "cr3"]:
    m = medians(label)
    v = m["velmora"]
    t = m["velmora_text"]
    print(f"  {label}: velmora {v:7.1f} (decode_raw_path command) {t:7.1f} (former dcraw route) [{m['source']}]"
          f"  literal {m['literal']:7.1f}  exiftool {m['exiftool']:7.1f}"
          f"   ratios to literal {v / m['literal']:.2f} / {t / m['literal']:.2f}"
          f"  to exiftool {v / m['exiftool']:.2f} / {t / m['exiftool']:.2f}")
print("\npreview service (what preview:// answers; nothing kept between runs), medians (ms);")
print("  the decode floor is the full preview's entropy-coded data read once, under every copy")
for label in ["nef", "arw", "cr2", "cr3"]:
    m = medians(label)
    p, lit = m["preview"], m["literal"]
    print(f"  {label}: route {p['route']} -> {p['source']:9}"
          f"  display {p['display_ms']:7.1f} ({p['display_ms'] / lit:.2f}x literal)"
          f"  card {p['card_ms']:7.1f} ({p['card_ms'] / lit:.2f}x)"
          f"  full {p['full_ms']:7.1f} ({p['full_ms'] / lit:.2f}x)"
          f"  display from disk {p['disk_ms']:6.2f} ({p['disk_ms'] / lit:.3f}x)"
          f"  decode floor {p['floor_ms']:6.1f} ({p['floor_ms'] / lit:.2f}x)"
          f"  literal {lit:7.1f}")
share = [b["conversion_adds_percent"]
         for b in json.load(open(os.path.join(results, "full_share.json")))["benchmarks"]
         if b.get("run_type") == "iteration"]
print(f"  full decode: the conversion adds {statistics.median(share):.0f} % to dcraw's own time"
      f" (median of {len(share)} runs of 8 turns: {', '.join(f'{x:.0f}' for x in share)})")

fds, total = {}, 0
line_re = re.compile(r"^(\d+)\s+(\w+)\((.*)\)\s+=\s+(-?\d+)")
for line in open(os.path.join(results, "strace.txt")):
    match = line_re.match(line)
    if not match:
        continue
    pid, call, args, ret = match.group(1), match.group(2), match.group(3), int(match.group(4))
    if call == "openat":
        path = re.search(r'"([^"]*)"', args)
        if path and ret >= 0 and (path.group(1) == nef or "/velmora_" in path.group(1) and
                                  not path.group(1).endswith((".jpg", ".ppm"))):
            fds[(pid, ret)] = path.group(1)
    elif call == "close":
        fds.pop((pid, int(args.split(",")[0])), None)
    elif call in ("read", "pread64") and ret > 0 and (pid, int(args.split(",")[0])) in fds:
        total += ret
print(f"\nbytes read from the 28 MB NEF for one preview: {total} "
      f"(preview 2,287,892 + 1 MiB = {2287892 + 1048576})")
PY
