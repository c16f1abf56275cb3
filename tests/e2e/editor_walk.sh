#!/usr/bin/env bash
# A user's walk through the editor panel on a private X display: open the
# panel, compose a 3-second count-down with a reminder, add it, see the
# reminder box come up, answer it, and find the task switched off after a
# restart. Usage: editor_walk.sh <program> <output directory>; exits 77
# (skipped) when a tool is missing. Screenshots are left in the output directory.
set -euo pipefail

exe=${1:?program}
out=${2:?output directory}
for tool in Xvfb xdotool xdpyinfo import sqlcipher iconv; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is missing"; exit 77; }
done
[[ -x $exe ]] || { echo "program not built: $exe"; exit 1; }

rm -rf "$out"
mkdir -p "$out"
work=$out
display_pid=""
app_pid=""

cleanup() {
    [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null || true
    [[ -n $display_pid ]] && kill "$display_pid" 2>/dev/null || true
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    import -window root "$work/failure.png" 2>/dev/null || true
    exit 1
}

# A display of our own; never the user's screen.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
display_pid=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not come up"

export VORNIX_HOME="$work/home"
export XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb
# Power control must never reach the real machine.
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-system-bus"
export SDL_AUDIODRIVER=dummy
mkdir -p "$VORNIX_HOME"
key="editor-walk-key"
# The settings file is GBK, like every text file of the program.
printf '[数据库]\r\n密码=%s\r\n' "$key" | iconv -t GB18030 >"$VORNIX_HOME/Vornix时间.ini"

start_app() {
    "$exe" >>"$work/app.log" 2>&1 &
    app_pid=$!
    main=$(timeout 20 xdotool search --sync --onlyvisible --name '^Vornix时间' | head -n1) ||
        fail "main window did not appear"
}

# wait_for <seconds> <command...>: polls until the command succeeds.
wait_for() {
    local end=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS >= end)) && return 1
        sleep 0.2
    done
}

# Right button on the task list pops up the menu tree; keys pick an item.
menu_keys() {
    xdotool mousemove --window "$main" 60 200 click 3
    sleep 1
    xdotool key --delay 150 "$@"
    sleep 0.5
}

# Window-relative click.
click_in() {
    xdotool mousemove --window "$1" "$2" "$3" click 1
    sleep 0.2
}

type_into() {
    click_in "$1" "$2" "$3"
    xdotool key ctrl+a
    xdotool type --delay 40 "$4"
    sleep 0.2
}

# The running program holds the database for itself: read a copy.
query() {
    cp "$VORNIX_HOME/Vornix时间.edb" "$work/peek.edb"
    printf "PRAGMA key='%s';\n%s\n" "$key" "$1" | sqlcipher "$work/peek.edb" | grep -v '^ok$'
}

start_app

# "&M.显示面板" brings up the editor panel.
menu_keys m
panel=$(timeout 10 xdotool search --sync --onlyvisible --name '^参数设置$' | head -n1) ||
    fail "editor panel did not appear"
# Both windows open at 50,50: move the panel aside so the list stays reachable.
xdotool windowmove "$panel" 730 0
sleep 0.5

# Timer, count-down (the default), 3 of the unit 秒 (the default).
click_in "$panel" 258 15                       # 单选框定时器
type_into "$panel" 300 125 "3"                 # 编辑框计时
type_into "$panel" 400 234 "editor walk reminder"  # 编辑框弹出提示 (弹出提示 is on)
click_in "$panel" 259 464                      # 选择框立即启动
import -window root "$work/panel.png"

# "&T.添加任务": the second item of the menu.
menu_keys Down Down Return
stored() {
    [[ $(query "SELECT f2 || '|' || f4 || '|' || f5 FROM records WHERE deleted = 0;" || true) == \
        "0|倒计时 3 (3 秒)|editor walk reminder" ]]
}
wait_for 10 stored || fail "stored task: $(query 'SELECT * FROM records;' || true)"

# Three seconds later the reminder box is on screen.
box=$(timeout 20 xdotool search --sync --onlyvisible --name '^时间到了$' | head -n1) ||
    fail "no reminder box"
import -window root "$work/reminder.png"
xdotool mousemove --window "$box" 20 20
sleep 0.3
xdotool key Return
for _ in $(seq 50); do
    xdotool search --onlyvisible --name '^时间到了$' >/dev/null 2>&1 || break
    sleep 0.1
done
xdotool search --onlyvisible --name '^时间到了$' >/dev/null 2>&1 && fail "reminder box still open"

# It fired once: switched off in the database.
switched_off() { [[ $(query "SELECT f1 FROM records WHERE deleted = 0;" || true) == "0" ]]; }
wait_for 10 switched_off || fail "task still on after firing"

# "&L.退出Vornix", then start again: the task is there and still off.
menu_keys l
wait "$app_pid" || true
app_pid=""
start_app
[[ $(query "SELECT count(*) || '|' || f1 FROM records WHERE deleted = 0;") == "1|0" ]] ||
    fail "after restart: $(query 'SELECT f1, f4 FROM records;')"
menu_keys l
wait "$app_pid" || true
app_pid=""
echo "editor walk: ok"
