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
  nlohmann-json3-dev python3-icalendar python3-dateutil tzdata
  xvfb xauth trayer xdotool imagemagick x11-utils fonts-noto-cjk
  dbus dbus-x11 python3-dbusmock
  xdg-utils
  desktop-file-utils appstream dpkg-dev help2man lintian
  qt6-wayland weston
  locales
)

# npm fetches the SQLCipher 4 amalgamation for the second database test build.
command -v npm >/dev/null || packages+=(npm)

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

# The tests check that numbers keep their decimal point under a decimal-comma
# locale, and that the window stays Chinese under German and English ones.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' || ! locale -a 2>/dev/null | grep -qi '^en_US\.utf-\?8$'; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  for l in de_DE en_US; do
    $sudo sed -i "s/^# *$l.UTF-8 UTF-8/$l.UTF-8 UTF-8/" /etc/locale.gen
    grep -q "^$l.UTF-8 UTF-8" /etc/locale.gen || echo "$l.UTF-8 UTF-8" | $sudo tee -a /etc/locale.gen >/dev/null
  done
  $sudo locale-gen >/dev/null
fi
