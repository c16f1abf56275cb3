# Shared by the end-to-end scripts; `out` must be set before a helper runs. Gives the
# step/fail/wait helpers, screenshots, and a private display and D-Bus that
# are stopped again when the script ends.

pids=()
bus_pid=
# A script may define cleanup_extra for what it started itself.
cleanup() {
    declare -F cleanup_extra >/dev/null && cleanup_extra
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
    wait 2>/dev/null
}
trap cleanup EXIT

step() { echo "== $*"; }
fail() {
    echo "FAIL: $*"
    import -window root "$out/failure.png" 2>/dev/null
    exit 1
}
# wait_for <seconds> <command...>: polls until the command succeeds.
wait_for() {
    local limit=$1
    shift
    local end=$((SECONDS + limit))
    until "$@"; do
        [ "$SECONDS" -ge "$end" ] && return 1
        sleep 0.2
    done
}
shot() { import -window root "$out/$1.png" || fail "screenshot $1"; }
ended() { ! kill -0 "$1" 2>/dev/null; }
# ends_with_0 <seconds> <pid> <what>: the child must end within the time, with 0.
ends_with_0() {
    local limit=$1 pid=$2 what=$3 code
    wait_for "$limit" ended "$pid" || fail "did not end ($what)"
    wait "$pid"
    code=$?
    [ "$code" -eq 0 ] || fail "exit code $code ($what)"
}

# require_tools <tool...>: skips the test (exit 77) when one is missing.
require_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is missing"; exit 77; }
    done
}

# A display of our own; never the user's screen.
start_display() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$out/display" >"$out/xvfb.log" 2>&1 &
    pids+=($!)
    wait_for 10 test -s "$out/display" || fail "Xvfb did not start"
    export DISPLAY=":$(head -1 "$out/display")"
}

# One private bus serves as both session and system bus, so nothing the
# program asks of D-Bus can reach the real machine.
start_private_bus() {
    local bus
    bus=$(dbus-daemon --session --print-address=1 --print-pid=1 --fork) || fail "no private bus"
    bus_pid=$(echo "$bus" | sed -n 2p)
    export DBUS_SESSION_BUS_ADDRESS=$(echo "$bus" | sed -n 1p)
    export DBUS_SYSTEM_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS
    export XDG_RUNTIME_DIR=$out/runtime
    export XDG_CONFIG_HOME=$out/config
    export VORNIX_HOME=$out/home
    export QT_QPA_PLATFORM=xcb
    unset SESSION_MANAGER
}

# Tray host and window helpers (trayer's panel, the program's docked icon and
# its main window); trayer_pid is the running tray host.
trayer_pid=
start_trayer() {
    trayer --edge top --align right --widthtype request --height 24 --transparent false \
        >>"$out/trayer.log" 2>&1 &
    trayer_pid=$!
}
panel() { xdotool search --classname '^panel$' 2>/dev/null | head -1; }
# The program's icon window inside the tray host, if docked.
icon() {
    local p
    p=$(panel)
    [ -n "$p" ] || return 1
    xwininfo -tree -id "$p" 2>/dev/null | grep '"Vornix时间": ("Vornix时间"' | awk '{print $1}' | head -1
}
panel_up() { [ -n "$(panel)" ]; }
panel_gone() { [ -z "$(panel)" ]; }
docked() { [ -n "$(icon)" ]; }
undocked() { [ -z "$(icon)" ]; }
click_icon() {
    local id x y
    # Two presses closer than the double-click time would make a double click.
    sleep 0.7
    id=$(icon) || fail "no icon to click"
    x=$(xwininfo -id "$id" | awk '/Absolute upper-left X/ {print $4}')
    y=$(xwininfo -id "$id" | awk '/Absolute upper-left Y/ {print $4}')
    xdotool mousemove $((x + 8)) $((y + 8)) click "$1"
}
main_window() { xdotool search --onlyvisible --name '^Vornix时间 - ' 2>/dev/null | head -1; }
shown() { [ -n "$(main_window)" ]; }
hidden() { [ -z "$(main_window)" ]; }
visible_count() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | wc -l; }
more_visible() { [ "$(visible_count "$1")" -gt "$2" ]; }
