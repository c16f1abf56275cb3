#!/usr/bin/env bash
# Makes the screenshots of docs/guide.md: starts the program on a private X
# display and D-Bus with a fresh data folder holding a few tasks, drives it
# with xdotool and saves the windows as PNG files in docs/images/.
# Usage: docs/shots.sh [<program>]   (default: build/Vornix时间)
# Needs Xvfb, xdotool, dbus-daemon and ImageMagick (import, convert).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe=${1:-$root/build/Vornix时间}
images=$root/docs/images
out=$(mktemp -d /tmp/vornix-shots.XXXXXX)
. "$root/tests/e2e/lib.sh"
# The scratch folder stays after a failure, with failure.png and the log.
finished=
cleanup_extra() { if [ -n "$finished" ]; then rm -rf "$out"; else echo "left in $out"; fi; }
require_tools Xvfb xdotool dbus-daemon import convert
[ -x "$exe" ] || fail "program not built: $exe"

start_display
start_private_bus
mkdir -p "$VORNIX_HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
# No settings file and no VORNIX_RELEASE_PAGE: the built-in release page.
unset VORNIX_RELEASE_PAGE
export SDL_AUDIODRIVER=dummy LANG=C.UTF-8

step "tasks"
add() { "$exe" --add "$@" >/dev/null || fail "--add $*"; }
add --every-day 08:30 --popup 晨会，带上周报
add --time "星期一三五 18:30:00 周限一三五" --popup 去游泳 --notes 月初和月末各两次
add --in 25m --loop --popup 起来走走，看看远处
add --time "系统计时 23:30:00" --close 6
add --time "2027-01-05 10:00:00" --visit https://www.debian.org/ --popup 年度计划
add --time "仅一次 12:00:00" --popup 取快递 --stopped

step "main window"
"$exe" >"$out/app.log" 2>&1 &
pids+=($!)
wait_for 20 shown || fail "no main window"
main=$(main_window)
xdotool windowmove "$main" 0 0 windowsize "$main" 1010 300
sleep 1

# Window-relative click.
click_in() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 0.4; }
# The right button on the list pops up the menu tree; keys pick an item.
menu_keys() { xdotool mousemove --window "$main" 400 230 click 3; sleep 0.8; xdotool key --delay 150 "$@"; sleep 0.8; }
# save <window> <name>: the window alone, in few colours.
save() {
    import -window "$1" "$out/$2.png" || fail "screenshot $2"
    convert "$out/$2.png" -strip -colors 128 "PNG8:$images/$2.png" || fail "convert $2"
}

row_y() { echo $((78 + 22 * $1)); }   # the middle of list row $1 (0-based)
click_in "$main" 200 "$(row_y 1)"
sleep 1.2
save "$main" main

step "panel"
menu_keys m
panel=$(timeout 10 xdotool search --sync --onlyvisible --name '^参数设置$' | head -1) || fail "no panel"
# The panel on the left, the list beside it.
xdotool windowmove "$panel" 0 0 windowmove "$main" 640 0
sleep 0.5
# 任务信息到组件 is on from the start: the selected task fills the panel.
click_in "$main" 200 "$(row_y 1)"
sleep 0.8
save "$panel" panel

step "update wizard"
xdotool windowmove "$panel" 500 200 windowmove "$main" 0 0
menu_keys f
wizard=$(timeout 10 xdotool search --sync --onlyvisible --name '在线升级' | head -1) || fail "no wizard"
sleep 0.5
click_in "$wizard" 424 384                # 下一步
sleep 2
save "$wizard" update-no-page

step "reminder"
# Handed to the running copy, which adds it to its list at once.
"$exe" --add --in 2s --popup 该喝水了 >/dev/null || fail "--add to the running copy"
box=$(timeout 20 xdotool search --sync --onlyvisible --name '^时间到了$' | head -1) || fail "no reminder box"
sleep 1
save "$box" reminder

ls -l "$images"
finished=1
