#!/usr/bin/env bash
# Installs everything Velmora needs on Debian 12: system packages (apt, with sudo when not
# root) and the npm packages of the UI and the end-to-end tests.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  build-essential cmake pkg-config git ca-certificates
  libgtk-4-dev libwebkitgtk-6.0-dev nlohmann-json3-dev libbrotli-dev libvips-dev
  libsqlite3-dev libexiv2-dev libturbojpeg0-dev libjpeg62-turbo-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  dcraw xdg-utils fonts-noto-color-emoji shared-mime-info
  # the page's own faces come with it; signs beyond them (✓ ✕ …) come from DejaVu, named here
  # so that the golden screenshots see the same faces on every machine
  fonts-dejavu-core fonts-dejavu-extra
  # the end-to-end tests: a private X server, WebDriver, input and pixels through X
  xvfb xauth webkit2gtk-driver xdotool dbus-x11 x11-apps x11-utils
  # the desktop integration and the package: validators, cpack's DEB tools, lintian
  desktop-file-utils appstream lintian dpkg-dev file
  # fuzzing and the sanitizer build; the C++ format and lint checks
  clang libclang-rt-14-dev clang-format clang-tidy
  # bench/decode_routes.sh: its baselines, timings and report; exiftool also reads the XMP
  # sidecars back in the backend and end-to-end tests
  libimage-exiftool-perl hyperfine strace python3
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing_packages() {
  local package
  for package in "${APT_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      echo "$package"
  done
}

install_system_packages() {
  local missing
  missing=$(missing_packages)
  if [ -n "$missing" ]; then
    echo "==> Installing system packages: $(echo $missing | tr '\n' ' ')"
    # Another apt run (an unattended upgrade) may hold the lock for a while; wait for it.
    as_root apt-get -o DPkg::Lock::Timeout=600 update -q
    # shellcheck disable=SC2086
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q \
      --no-install-recommends $missing
  fi
}

install_node() {
  # The UI build needs Node.js 20.19 or newer; Debian 12's own nodejs is older.
  if command -v node >/dev/null && node -e 'const [a,b]=process.versions.node.split(".").map(Number); process.exit(a>20||(a===20&&b>=19)?0:1)'; then
    return
  fi
  echo "==> Installing Node.js 22 from NodeSource"
  as_root apt-get install -y -q curl
  curl -fsSL https://deb.nodesource.com/setup_22.x | as_root bash -
  as_root apt-get install -y -q nodejs
}

install_npm_packages() {
  local folder
  for folder in website e2e; do
    if [ -f "$folder/package.json" ]; then
      echo "==> Installing npm packages in $folder/"
      (cd "$folder" && npm ci --no-audit --no-fund --loglevel=error)
    fi
  done
}

install_system_packages
install_node
install_npm_packages
