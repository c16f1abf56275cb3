#!/usr/bin/env bash
# Installs the Debian packages that are missing.
#   setup.sh program   what the program needs to build and run (scripts/run.sh)
#   setup.sh           that and what the tests, fuzzing and packaging checks need
set -euo pipefail

# Building and running the program, nothing more: the first start stays short.
program_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6dbus6 qt6-qpa-plugins qt6-translations-l10n
  qt6-wayland
  libsqlcipher-dev
  libcurl4-openssl-dev ca-certificates libssl-dev libicu-dev
  libpcre2-dev
  libsdl2-mixer-dev timgm6mb-soundfont
  libx11-dev libxext-dev
  libsystemd-dev
  nlohmann-json3-dev tzdata
  fonts-noto-cjk xdg-utils
  locales
  libical-dev libpugixml-dev
)

# The tests on top: test libraries, clang for the sanitized and fuzz build,
# displays, mock buses, packaging tools. ccache makes a second run of the test
# command on the same machine (or another build folder) mostly cache hits.
test_packages=(
  ccache
  sqlcipher
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev llvm
  libcpp-httplib-dev
  python3-icalendar python3-dateutil
  xvfb xauth trayer xdotool imagemagick x11-utils
  dbus dbus-x11 python3-dbusmock libglib2.0-bin
  desktop-file-utils appstream dpkg-dev help2man lintian
  weston
  python3-pyatspi at-spi2-core
  radicale python3-caldav
)

case "${1:-all}" in
  program) packages=("${program_packages[@]}") ;;
  all) packages=("${program_packages[@]}" "${test_packages[@]}")
    # npm fetches the SQLCipher 4 amalgamation for the second database test build.
    command -v npm >/dev/null || packages+=(npm) ;;
  *) echo "usage: $0 [program|all]" >&2; exit 2 ;;
esac

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The window's locale is Chinese whatever the desktop's (the C library's
# too); the tests also check that numbers keep their decimal point under a
# decimal-comma locale, and that the window stays Chinese under German and
# English ones.
wanted=(zh_CN)
[ "${1:-all}" = program ] || wanted+=(de_DE en_US)
generate=()
for l in "${wanted[@]}"; do
  locale -a 2>/dev/null | grep -qi "^$l\.utf-\?8\$" || generate+=("$l")
done
if ((${#generate[@]})); then
  for l in "${generate[@]}"; do
    $sudo sed -i "s/^# *$l.UTF-8 UTF-8/$l.UTF-8 UTF-8/" /etc/locale.gen
    grep -q "^$l.UTF-8 UTF-8" /etc/locale.gen || echo "$l.UTF-8 UTF-8" | $sudo tee -a /etc/locale.gen >/dev/null
  done
  $sudo locale-gen >/dev/null
fi
