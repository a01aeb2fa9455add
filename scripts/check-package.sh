#!/usr/bin/env bash
# Checks the desktop integration and the packaging of a built tree (scripts/build.sh first):
# the desktop entry and the AppStream metadata validate; `cmake --install` into a temporary
# prefix gives an app that starts there, shows its window and loads its web process extension
# from that prefix and says the version the build was configured with; `cpack -G DEB` makes a
# package of that version holding the expected files, with its dependencies, that lintian finds
# no error in.
# Usage: scripts/check-package.sh [build folder]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
work=$(mktemp -d /tmp/velmora-package-XXXXXX)
cleanup() {
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "!!! $*" >&2
  exit 1
}
# The version the build was configured with (project() in CMakeLists.txt).
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"

echo "--> desktop-file-validate"
desktop-file-validate data/com.velmora.desktop.desktop

echo "--> appstreamcli validate --no-net"
appstreamcli validate --no-net data/com.velmora.desktop.metainfo.xml

echo "--> cmake --install into $work/prefix"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
expected_installed=(
  bin/velmora
  lib/velmora/web-process/libvelmora_web_process.so
  share/applications/com.velmora.desktop.desktop
  share/metainfo/com.velmora.desktop.metainfo.xml
  share/icons/hicolor/scalable/apps/com.velmora.desktop.svg
  share/icons/hicolor/16x16/apps/com.velmora.desktop.png
  share/icons/hicolor/48x48/apps/com.velmora.desktop.png
  share/icons/hicolor/256x256/apps/com.velmora.desktop.png
  share/icons/hicolor/512x512/apps/com.velmora.desktop.png
  share/doc/velmora/copyright
  share/doc/velmora/changelog.gz
)
for file in "${expected_installed[@]}"; do
  [ -e "$work/prefix/$file" ] || fail "not installed: $file"
done
printed=$("$work/prefix/bin/velmora" --version)
[ "$printed" = "Velmora $version" ] || fail "--version printed '$printed', not 'Velmora $version'"
# --help and --version need no display.
env -u DISPLAY -u WAYLAND_DISPLAY "$work/prefix/bin/velmora" --help | grep -q "PATH…" ||
  fail "--help without a display"

echo "--> the installed app starts and shows its window (Xvfb)"
# Run on a display and a session bus of its own; stops the app whatever happens.
cat >"$work/start-installed.sh" <<'INNER'
set -u
work=$1
extension="$work/prefix/lib/velmora/web-process/libvelmora_web_process.so"
mkdir -p "$work/home"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  XDG_CACHE_HOME="$work/home/.cache" NO_AT_BRIDGE=1 GTK_A11Y=none \
  "$work/prefix/bin/velmora" &
app=$!
trap 'kill $app 2>/dev/null' EXIT
window=""
for _ in $(seq 1 300); do
  kill -0 "$app" 2>/dev/null || { echo "the installed app exited" >&2; exit 1; }
  window=$(xdotool search --onlyvisible --pid "$app" --name '^Velmora$' 2>/dev/null | head -n1)
  if [ -n "$window" ]; then
    # The app's web content process (WebKit starts it through its sandbox, not always as a
    # direct child: it is known by its HOME) maps the installed extension.
    for proc in /proc/[0-9]*; do
      [ "$(cat "$proc/comm" 2>/dev/null)" = WebKitWebProces ] || continue
      tr '\0' '\n' <"$proc/environ" 2>/dev/null | grep -qx "HOME=$work/home" || continue
      if grep -qF "$extension" "$proc/maps" 2>/dev/null; then
        echo "    window $window; web process ${proc#/proc/} maps $extension"
        exit 0
      fi
    done
  fi
  sleep 0.2
done
echo "no window, or no web process with the installed extension (window: '$window')" >&2
exit 1
INNER
xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" \
  dbus-run-session -- bash "$work/start-installed.sh" "$work" ||
  fail "the installed app did not start"

echo "--> cpack -G DEB"
(cd "$build" && cpack -G DEB -B "$work/deb" >/dev/null)
deb="$work/deb/velmora_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb"), but: $(ls "$work/deb")"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's Version is not $version"
listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in "${expected_installed[@]}"; do
  grep -qx "./usr/$file" <<<"$listing" || fail "the package lacks /usr/$file"
done
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "    Depends: $depends"
echo "    Recommends: $recommends"
for library in libgtk-4-1 libwebkitgtk-6.0-4 libvips42 libc6; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library"
done
grep -q dcraw <<<"$recommends" || fail "Recommends lacks dcraw"

echo "--> lintian"
lintian_out=$(lintian --tag-display-limit 0 "$deb" 2>&1 || true)
echo "$lintian_out" | sed 's/^/    /'
if grep -q '^E:' <<<"$lintian_out"; then fail "lintian reports errors"; fi
echo "==> desktop integration and package checks passed"
