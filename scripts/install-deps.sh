#!/usr/bin/env bash
# Installs everything Orvanta needs to build, run and test on Debian 12:
# the system packages (through apt, with sudo when not root) and the
# front end's locked npm packages.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  build-essential cmake pkg-config ninja-build clang libclang-rt-14-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libx11-dev libxext-dev libxrandr-dev libxtst-dev libxfixes-dev
  nlohmann-json3-dev libfmt-dev libpng-dev zlib1g-dev libturbojpeg0-dev libbrotli-dev
  libcurl4-openssl-dev libsodium-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb openbox xdotool xclip x11-xserver-utils x11-utils dbus dbus-x11 xterm
  webkit2gtk-driver openssl minisign fonts-noto-color-emoji fonts-ipafont-gothic
  scrot
  nodejs npm
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Node.js may come from outside Debian; accept any node >= 20 with npm.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi

if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The front end's tools (Vite 8) need Node.js 20.19 or newer.
if ! node -e 'const [a, b] = process.versions.node.split(".").map(Number); process.exit(a > 20 || (a === 20 && b >= 19) ? 0 : 1)'; then
  echo "install-deps: Node.js 20.19 or newer is needed (found $(node --version 2>/dev/null || echo none))." >&2
  echo "install-deps: install a newer nodejs package (for example from the distribution's backports) and run again." >&2
  exit 1
fi

if [ -f "$here/ui/package-lock.json" ]; then
  stamp="$here/ui/node_modules/.orvanta-lock"
  if ! cmp -s "$here/ui/package-lock.json" "$stamp" 2>/dev/null; then
    (cd "$here/ui" && npm ci --no-audit --no-fund)
    cp "$here/ui/package-lock.json" "$stamp"
  fi
fi
