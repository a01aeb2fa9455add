#!/bin/sh
# Baseline: the thumbnail route done literally, with a whole-file copy into the temporary
# folder, `dcraw -e`, reading the thumbnail as base64, and cleaning up.
#   literal_route.sh FILE
set -e
src=$1
ext=$(printf '%s' "${src##*.}" | tr '[:upper:]' '[:lower:]')
work="${TMPDIR:-/tmp}/velmora_$(date +%s%N).$ext"
cp "$src" "$work"
dcraw -e "$work" 2>/dev/null || true
stem=${work%.*}
if [ -s "$stem.thumb.jpg" ]; then
  base64 -w0 "$stem.thumb.jpg" >/dev/null
fi
rm -f "$work" "$stem.thumb.jpg" "$stem.thumb.ppm"
