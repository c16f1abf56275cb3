#!/usr/bin/env bash
# A reminder is not lost when the program cannot run for a while: the running
# copy (offscreen) is stopped with SIGSTOP around a task's second and goes on
# with SIGCONT, as after a sleep or on an overloaded machine.
#   reminder_gap_e2e.sh <program> <work folder>
set -u
exe=$1
out=$2
rm -rf "$out"
mkdir -p "$out/home" "$out/runtime"
chmod 700 "$out/runtime"
export VORNIX_HOME=$out/home XDG_RUNTIME_DIR=$out/runtime
export VORNIX_RELEASE_PAGE=http://127.0.0.1:9/ SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY

gui=
cleanup() {
    if [ -n "$gui" ]; then
        kill -CONT "$gui" 2>/dev/null
        kill "$gui" 2>/dev/null
    fi
    wait 2>/dev/null
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$out/gui.log" ] && cat "$out/gui.log"; exit 1; }
step() { echo "== $*"; }
now_ms() { date +%s%3N; }

# started <row>: the row's 启动 column from the running copy's list.
started() { "$exe" --list 2>/dev/null | awk -F'\t' -v r="$1" '$1 == r { print $2 }'; }
# wait_fired <row> <deadline ms>: the row is switched off (it fired) by then.
wait_fired() {
    while [ "$(now_ms)" -le "$2" ]; do
        [ "$(started "$1")" = 0 ] && return 0
        sleep 0.2
    done
    return 1
}

QT_QPA_PLATFORM=offscreen "$exe" >"$out/gui.log" 2>&1 &
gui=$!
for _ in $(seq 1 100); do
    [ -e "$out/home/Vornix时间.lock" ] && "$exe" --list >/dev/null 2>&1 && break
    sleep 0.1
done
"$exe" --list >/dev/null 2>&1 || fail "the program did not start"

step "a given-date task due while the program is stopped fires after SIGCONT"
due=$(($(date +%s) + 6))
when=$(date -d "@$due" '+%-Y年%-m月%-d日 %H:%M:%S')
row=$("$exe" --add --time "$when" --notes 停住时到期) || fail "--add --time $when"
sleep 1
kill -STOP "$gui"
sleep 9  # the task's second passes while nothing runs
[ "$(date +%s)" -gt "$due" ] || fail "the stop did not cover the task's second"
kill -CONT "$gui"
wait_fired "$row" $(($(now_ms) + 4000)) || fail "the given-date task did not fire after SIGCONT"
grep -q "missed task" "$out/gui.log" && fail "the task was reported missed"

step "--in 20s with the program stopped for 10 s fires about 20 s after it was added"
added=$(now_ms)
row=$("$exe" --add --in 20s --notes 倒计时) || fail "--add --in 20s"
sleep 3
kill -STOP "$gui"
sleep 10
kill -CONT "$gui"
sleep 5
[ "$(started "$row")" = 1 ] || fail "the count-down fired before its 20 s"
wait_fired "$row" $((added + 22000)) || fail "the count-down did not fire within 22 s of being added"
fired=$(( $(now_ms) - added ))
echo "count-down seen fired ${fired} ms after it was added"
[ "$fired" -ge 18500 ] || fail "the count-down fired after only $fired ms"

kill -TERM "$gui"
wait "$gui"
gui_rc=$?
gui=
[ "$gui_rc" = 0 ] || fail "the program ended with $gui_rc"
echo "all reminder gap checks passed"
