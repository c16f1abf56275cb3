#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need,
# only those that are missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6dbus6 qt6-qpa-plugins qt6-translations-l10n
  libsqlcipher-dev sqlcipher
  libcurl4-openssl-dev ca-certificates libssl-dev libicu-dev
  libpcre2-dev
  libsdl2-mixer-dev timgm6mb-soundfont
  libx11-dev libxext-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev llvm
  libcpp-httplib-dev
  xvfb xauth trayer xdotool imagemagick x11-utils fonts-noto-cjk
  dbus dbus-x11 python3-dbusmock
  xdg-utils
  desktop-file-utils appstream dpkg-dev
  qt6-wayland weston
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
