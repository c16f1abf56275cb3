#!/usr/bin/env bash
# End to end on a virtual display: the real program with a tray host, a
# private D-Bus whose system bus is a mock logind, driven with xdotool.
# Usage: tray_e2e.sh <program> <output directory>. Exits 77 (skipped) when a
# tool is missing. Never touches the real system bus.
set -u
exe=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)

. "$here/lib.sh"
require_tools Xvfb trayer xdotool xwininfo import dbus-daemon dbus-send
/usr/bin/python3 -c 'import dbusmock' 2>/dev/null || { echo "skipped: python3-dbusmock is missing"; exit 77; }
[ -x "$exe" ] || { echo "program not built: $exe"; exit 1; }

rm -rf "$out"
mkdir -p "$out/home" "$out/config" "$out/runtime"
chmod 700 "$out/runtime"
trayer_pid=
cleanup_extra() { [ -n "$trayer_pid" ] && kill "$trayer_pid" 2>/dev/null; }

step "virtual display"
start_display

step "private bus with a mock logind"
start_private_bus
# The quiet update check after five seconds must not go out to the network.
export VORNIX_RELEASE_PAGE=http://127.0.0.1:9/release.html
/usr/bin/python3 -m dbusmock --system --template logind >"$out/logind.log" 2>&1 &
pids+=($!)
logind_up() {
    dbus-send --system --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        string:org.freedesktop.login1 2>/dev/null | grep -q "boolean true"
}
wait_for 15 logind_up || fail "mock logind did not come up"


step "tray host"
start_trayer
wait_for 10 panel_up || fail "trayer did not start"

step "normal start"
"$exe" >"$out/program-1.log" 2>&1 &
prog=$!
wait_for 15 shown || fail "main window not shown"
wait_for 10 docked || fail "tray icon not docked"
sleep 0.5
shot 01-started
title1=$(xdotool getwindowname "$(main_window)")
sleep 2.2
title2=$(xdotool getwindowname "$(main_window)")
[ "$title1" != "$title2" ] || fail "caption not refreshed by the tick: $title1"
echo "caption: $title2"

step "a second copy on the same data folder hands over, writes nothing and ends with 0"
sum_before=$(md5sum <"$VORNIX_HOME/Vornix时间.edb")
"$exe" >"$out/program-second.log" 2>&1 &
second=$!
ends_with_0 5 "$second" "the second copy"
[ -z "$(xdotool search --onlyvisible --name '^信息：$' 2>/dev/null)" ] || fail "a message box came up"
[ "$(md5sum <"$VORNIX_HOME/Vornix时间.edb")" = "$sum_before" ] || fail "the second copy changed the database"
ls "$VORNIX_HOME" | grep -q '\.bak$' && fail "the second copy moved the database aside"
kill -0 "$prog" 2>/dev/null || fail "the first copy ended"

step "a second copy on the same database from another folder is told so, writes nothing and ends with 0"
# Another data folder whose database is the same file: the folder lock does not
# hold it back, the database's own lock does.
mkdir -p "$out/home2"
ln "$VORNIX_HOME/Vornix时间.edb" "$out/home2/Vornix时间.edb"
sum_before=$(md5sum <"$VORNIX_HOME/Vornix时间.edb")
VORNIX_HOME="$out/home2" "$exe" >"$out/program-second.log" 2>&1 &
second=$!
second_box() { xdotool search --onlyvisible --pid "$second" --name '^信息：$' 2>/dev/null | head -1; }
boxed() { [ -n "$(second_box)" ]; }
wait_for 15 boxed || fail "the second copy showed no message"
shot 01-second-copy
# No window manager here: the keys go to the window under the pointer.
xdotool mousemove --window "$(second_box)" 20 20
sleep 0.3
xdotool key Return
ends_with_0 10 "$second" "the second copy"
[ "$(md5sum <"$VORNIX_HOME/Vornix时间.edb")" = "$sum_before" ] || fail "the second copy changed the database"
ls "$VORNIX_HOME" "$out/home2" | grep -q '\.bak$' && fail "the second copy moved the database aside"
kill -0 "$prog" 2>/dev/null || fail "the first copy ended"


step "left click on the icon hides and shows the window"
click_icon 1
wait_for 5 hidden || fail "left click did not hide the window"
kill -0 "$prog" 2>/dev/null || fail "hiding ended the program"
click_icon 1
wait_for 5 shown || fail "second left click did not show the window"

step "right click pops up the command menu"
before=$(visible_count "$prog")
click_icon 3
wait_for 5 more_visible "$prog" "$before" || fail "no menu after a right click"
sleep 0.3
shot 02-tray-menu
step "quick close from the menu reaches the mock logind only"
xdotool key k
sleep 0.3
xdotool key 4
wait_for 5 grep -q "Suspend False" "$out/logind.log" || fail "suspend did not reach the mock logind"

step "tray host restart"
kill "$trayer_pid"
wait "$trayer_pid" 2>/dev/null
trayer_pid=
wait_for 5 panel_gone || fail "old tray host still there"
start_trayer
wait_for 15 docked || fail "icon not docked again after the tray host restarted"
sleep 0.5
shot 03-tray-restarted
click_icon 1
wait_for 5 hidden || fail "left click on the re-docked icon did not hide the window"
click_icon 1
wait_for 5 shown || fail "left click on the re-docked icon did not show the window"

step "close box: settings written, exit code 0, icon gone"
/usr/bin/python3 "$here/wm_close.py" "$(main_window)" || fail "could not send the close request"
ends_with_0 10 "$prog" "after the close box"
[ -f "$VORNIX_HOME/Vornix时间.ini" ] || fail "settings file not written by the close box"
[ -f "$VORNIX_HOME/Vornix时间.edb" ] || fail "task database not created"
wait_for 5 undocked || fail "icon still docked after the program ended"

step "start with 最小化: hidden, balloon, exit from the tray menu"
rm -f "$VORNIX_HOME/Vornix时间.ini"
"$exe" 最小化 >"$out/program-2.log" 2>&1 &
prog=$!
wait_for 10 docked || fail "tray icon not docked in the minimised start"
sleep 1
hidden || fail "window shown although started with 最小化"
[ "$(visible_count "$prog")" -ge 2 ] || fail "no balloon next to the icon"
shot 04-minimised-balloon
click_icon 3
sleep 0.5
xdotool key l
ends_with_0 10 "$prog" "after the exit command"
[ ! -e "$VORNIX_HOME/Vornix时间.ini" ] || fail "exit command wrote the settings file"
wait_for 5 undocked || fail "icon still docked after the exit command"

step "ended by the system (SIGTERM): the close request runs, exit code 0"
"$exe" >"$out/program-3.log" 2>&1 &
prog=$!
wait_for 15 shown || fail "main window not shown in the third start"
wait_for 10 docked || fail "tray icon not docked in the third start"
kill -TERM "$prog"
ends_with_0 10 "$prog" "after SIGTERM"
[ -f "$VORNIX_HOME/Vornix时间.ini" ] || fail "settings file not written when ended by the system"
wait_for 5 undocked || fail "icon still docked after SIGTERM"

echo "PASS (screenshots in $out)"
exit 0
