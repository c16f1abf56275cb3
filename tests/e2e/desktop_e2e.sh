#!/usr/bin/env bash
# End to end on a virtual display: the command line without a display, a
# 最小化 start without a tray host and the tray host arriving later, two
# starts on one data folder, and a copy killed while it held the folder.
# Usage: desktop_e2e.sh <program> <seed_tasks> <output directory>. Exits 77
# (skipped) when a tool is missing.
set -u
exe=$1
seed=$2
out=$3
here=$(cd "$(dirname "$0")" && pwd)

. "$here/lib.sh"
require_tools Xvfb trayer xdotool xwininfo xprop import dbus-daemon
[ -x "$exe" ] || { echo "program not built: $exe"; exit 1; }

rm -rf "$out"
mkdir -p "$out/home" "$out/config" "$out/runtime"
chmod 700 "$out/runtime"
progs=()
cleanup_extra() {
    [ -n "$trayer_pid" ] && kill "$trayer_pid" 2>/dev/null
    for p in "${progs[@]}"; do kill -9 "$p" 2>/dev/null; done
}
millis() { date +%s%3N; }

step "command line without a display"
v=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$exe" --version) || fail "--version ended with $?"
[ "$v" = "Vornix时间 1.2.2.729" ] || fail "--version printed: $v"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$exe" --help >"$out/help.txt" || fail "--help ended with $?"
grep -q -- "--version" "$out/help.txt" && grep -q "最小化" "$out/help.txt" || fail "help text: $(cat "$out/help.txt")"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$exe" --no-such-option >"$out/bad.out" 2>"$out/bad.err"
code=$?
[ "$code" -eq 2 ] || fail "unknown option ended with $code"
[ ! -s "$out/bad.out" ] && grep -q "no-such-option" "$out/bad.err" && grep -q "用法" "$out/bad.err" ||
    fail "unknown option: stdout '$(cat "$out/bad.out")' stderr '$(cat "$out/bad.err")'"

start_display
start_private_bus
export VORNIX_RELEASE_PAGE=http://127.0.0.1:9/release.html
export VORNIX_TRAY_WAIT_SECONDS=3
# Without a window manager nobody takes _NET_WM_STATE back, so the start
# state the program asks for in WM_HINTS is what tells.
minimised() {
    local w
    w=$(main_window)
    [ -n "$w" ] && xprop -id "$w" WM_HINTS 2>/dev/null | grep -q "Initial state is Iconic"
}

step "a task that fires every 2 seconds and records each run"
cat >"$out/fired.sh" <<SCRIPT
#!/bin/sh
date +%s.%N >>"$out/fired.log"
SCRIPT
chmod +x "$out/fired.sh"
"$seed" "$out/fired.sh" 2 || fail "could not seed the task"

step "最小化 start without a tray host: hidden while it waits, then minimised"
"$exe" 最小化 >"$out/first.log" 2>&1 &
first=$!
progs+=($first)
sleep 1.5
hidden || fail "window shown while waiting for a tray host"
wait_for 10 shown || fail "window not shown after the wait for a tray host"
minimised || fail "window shown but not minimised: $(xprop -id "$(main_window)" WM_HINTS _NET_WM_STATE)"
shot 01-minimised-without-tray

step "the tray host starts later: the icon appears"
start_trayer
wait_for 10 panel_up || fail "trayer did not start"
wait_for 15 docked || fail "icon did not appear when the tray host came"
shot 02-tray-arrived
click_icon 1
wait_for 5 hidden || fail "left click on the late icon did not hide the window"

step "second start on the same folder: hands over, ends with 0 quickly, first raised"
t0=$(millis)
"$exe" >"$out/second.log" 2>&1
code=$?
t1=$(millis)
[ "$code" -eq 0 ] || fail "second start ended with $code"
[ $((t1 - t0)) -lt 1000 ] || fail "second start took $((t1 - t0)) ms"
echo "second start ended after $((t1 - t0)) ms"
wait_for 5 shown || fail "first copy's window not shown by the second start"
minimised && fail "first copy's window still minimised: $(xprop -id "$(main_window)" WM_HINTS _NET_WM_STATE)"
kill -0 "$first" || fail "first copy ended"
shot 03-raised-by-second-start

step "a second start with 最小化 changes nothing visible"
click_icon 1
wait_for 5 hidden || fail "left click did not hide the window"
"$exe" 最小化 >"$out/third.log" 2>&1 || fail "最小化 hand-over ended with $?"
sleep 1
hidden || fail "最小化 hand-over showed the window"

step "the task fires once per period: only one scheduler runs"
: >"$out/fired.log"
"$exe" >/dev/null 2>&1 &
extra=$!
progs+=($extra)
sleep 7
ended "$extra" || fail "third start still running"
runs=$(wc -l <"$out/fired.log")
echo "task ran $runs times in 7 s (every 2 s)"
[ "$runs" -ge 2 ] && [ "$runs" -le 4 ] || fail "task ran $runs times in 7 s"

step "a copy killed while holding the folder: the next start takes it over"
kill -9 "$first"
wait "$first" 2>/dev/null
[ -e "$VORNIX_HOME/Vornix时间.lock" ] || fail "no lock left behind by the killed copy"
wait_for 5 undocked || fail "killed copy's icon still docked"
"$exe" >"$out/after-crash.log" 2>&1 &
next=$!
progs+=($next)
wait_for 15 shown || fail "start after the crash shows no window ($(cat "$out/after-crash.log"))"
kill -0 "$next" || fail "start after the crash ended"
"$exe" 最小化 >/dev/null 2>&1 || fail "hand-over to the new copy ended with $?"
kill -TERM "$next"
ends_with_0 10 "$next" "the new copy on SIGTERM"
[ ! -e "$VORNIX_HOME/Vornix时间.lock" ] || fail "lock left behind by a copy that ended"

# A settings file that cannot be read stops the start with a box.
for sig in TERM HUP; do
    step "SIGTERM or SIGHUP while a start-up error box is open: the box goes and the program ends ($sig)"
    mv "$VORNIX_HOME/Vornix时间.ini" "$out/settings.ini" 2>/dev/null
    mkdir "$VORNIX_HOME/Vornix时间.ini"
    "$exe" >"$out/box-$sig.log" 2>&1 &
    boxed=$!
    progs+=($boxed)
    wait_for 15 more_visible "$boxed" 0 || fail "no start-up box ($(cat "$out/box-$sig.log"))"
    kill -"$sig" "$boxed"
    ends_with_0 10 "$boxed" "SIG$sig while the start-up box is open"
    rmdir "$VORNIX_HOME/Vornix时间.ini"
    [ ! -e "$out/settings.ini" ] || mv "$out/settings.ini" "$VORNIX_HOME/Vornix时间.ini"
done

echo "PASS (screenshots in $out)"
exit 0
