#!/usr/bin/env bash
# The window a launcher entry starts must be recognised as that entry's: on
# X11 by its class (StartupWMClass), on Wayland by its app id (the entry's
# name). Under X11 (Xvfb) and under weston's headless Wayland compositor the
# program comes up, maps its window, stays up and ends with 0 on SIGTERM.
# Usage: launcher_e2e.sh <program> <output dir> <launcher entry>
set -u
exe=$1
out=$2
entry=$3
here=$(cd "$(dirname "$0")" && pwd)

. "$here/../e2e/lib.sh"
require_tools Xvfb xdotool dbus-daemon weston
qt_plugins=$(ls -d /usr/lib/*/qt6/plugins/platforms 2>/dev/null | head -1)
[ -e "$qt_plugins/libqwayland-generic.so" ] || { echo "skipped: Qt's Wayland platform plugin is missing"; exit 77; }
[ -x "$exe" ] || { echo "program not built: $exe"; exit 1; }
[ -f "$entry" ] || { echo "no launcher entry: $entry"; exit 1; }
app_id=$(basename "$entry" .desktop)
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")

rm -rf "$out"
mkdir -p "$out/home" "$out/config" "$out/runtime"
chmod 700 "$out/runtime"
program=

# start_program <log>: the program in the background, its pid in $program.
start_program() {
    "$exe" >"$1" 2>&1 &
    program=$!
    pids+=("$program")
}
# end_program: SIGTERM, then it must end with 0 within 10 seconds.
end_program() {
    kill -0 "$program" 2>/dev/null || fail "the program ended early"
    kill -TERM "$program"
    local rc= _
    for _ in $(seq 100); do
        kill -0 "$program" 2>/dev/null || { wait "$program"; rc=$?; break; }
        sleep 0.1
    done
    [ -n "$rc" ] || fail "still running 10 s after SIGTERM"
    [ "$rc" = 0 ] || fail "ended with $rc on SIGTERM"
}

step "X11: the window's class is the entry's StartupWMClass ($wm_class)"
start_display
start_private_bus
export VORNIX_RELEASE_PAGE=http://127.0.0.1:9/
start_program "$out/x11.log"
by_class() { [ -n "$(xdotool search --onlyvisible --class "^$wm_class\$" 2>/dev/null)" ]; }
wait_for 30 by_class || fail "no visible window of class $wm_class: $(xdotool search --onlyvisible --name . 2>/dev/null | head -3)"
end_program

step "Wayland: a headless weston, the program on it"
socket=vornix-wl-$$
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 --log="$out/weston.log" &
pids+=($!)
wait_for 20 test -S "$XDG_RUNTIME_DIR/$socket" || fail "weston did not start: $(tail -5 "$out/weston.log")"
unset DISPLAY
export WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client
start_program "$out/wayland.log"
unset WAYLAND_DEBUG

# The protocol log names the toplevel's surfaces; mapped means the client
# answered the compositor's configure and committed a buffer on that surface.
mapped() {
    local log=$out/wayland.log xdg surface
    read -r xdg surface < <(sed -n 's/.*-> xdg_wm_base@[0-9]*\.get_xdg_surface(new id xdg_surface@\([0-9]*\), wl_surface@\([0-9]*\)).*/\1 \2/p' "$log" | head -1)
    [ -n "$xdg" ] || return 1
    grep -q -- "-> xdg_surface@$xdg\.get_toplevel(" "$log" &&
        grep -q -- "-> xdg_surface@$xdg\.ack_configure(" "$log" &&
        grep -q -- "-> wl_surface@$surface\.attach(wl_buffer@" "$log"
}
wait_for 30 mapped || fail "no mapped toplevel; see $out/wayland.log"
grep -q -- "\.set_app_id(\"$app_id\")" "$out/wayland.log" ||
    fail "app id is not $app_id: $(grep -o 'set_app_id([^)]*)' "$out/wayland.log" | head -1)"
sleep 3
end_program
echo "mapped under X11 as $wm_class and under Wayland as $app_id"
