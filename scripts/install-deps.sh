#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when any is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-qpa-plugins libgl-dev zlib1g-dev libdeflate-dev libjpeg62-turbo-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libdbus-1-dev libzstd-dev libxxhash-dev clang libclang-rt-14-dev
  dbus dbus-bin dbus-daemon systemd libglib2.0-bin
  python3-gi gir1.2-atspi-2.0 at-spi2-core
  fonts-liberation2 fontconfig
  xvfb xauth xdotool x11-apps x11-utils imagemagick
  libx11-dev libxext-dev libxtst-dev
  dpkg-dev file librsvg2-bin desktop-file-utils appstream lintian
  python3 python3-dbus python3-numpy python3-zstandard python3-xxhash
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
