#!/usr/bin/env bash
# The program as a screen reader sees it, on a private display and buses with
# the accessibility bus running: a11y_walk.py opens every window and checks
# that each control has a name and the boxes are alerts.
# Usage: a11y_walk.sh <program> <output directory>; exits 77 when a tool is missing.
set -u
exe=${1:?program}
out=${2:?output directory}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
require_tools Xvfb dbus-daemon gdbus import
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || { echo "skipped: at-spi2-core is missing"; exit 77; }
/usr/bin/python3 -c 'import pyatspi, dbusmock' 2>/dev/null || { echo "skipped: python3-pyatspi or dbusmock is missing"; exit 77; }

rm -rf "$out"
mkdir -p "$out/runtime" "$out/home"
chmod 700 "$out/runtime"

step "virtual display, private bus with a mock logind, accessibility bus"
start_display
start_private_bus
export VORNIX_RELEASE_PAGE=http://127.0.0.1:9/release.html SDL_AUDIODRIVER=dummy
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0
/usr/bin/python3 -m dbusmock --system --template logind >"$out/logind.log" 2>&1 &
pids+=($!)
logind_up() {
    gdbus introspect --system --dest org.freedesktop.login1 --object-path /org/freedesktop/login1 >/dev/null 2>&1
}
wait_for 15 logind_up || fail "mock logind did not come up"
"$launcher" --launch-immediately >"$out/at-spi.log" 2>&1 &
pids+=($!)
a11y_up() {
    gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus --method org.a11y.Bus.GetAddress >/dev/null 2>&1
}
wait_for 15 a11y_up || fail "the accessibility bus did not come up"

step "program"
"$exe" >"$out/program.log" 2>&1 &
pids+=($!)
wait_for 20 shown || fail "main window not shown"

step "walk"
timeout 150 /usr/bin/python3 "$here/a11y_walk.py" "$exe" "$out"
code=$?
shot walked
[ "$code" = 0 ] || fail "the walk found problems (exit $code)"
