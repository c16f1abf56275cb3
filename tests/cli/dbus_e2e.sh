#!/usr/bin/env bash
# The running program's D-Bus door, driven with gdbus on a private session
# bus: every method, and bad input refused with the command line's error
# message and no change to the tasks.
#   dbus_e2e.sh <program> <work folder>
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
bus_pid=
cleanup() {
    [ -n "$gui" ] && kill "$gui" 2>/dev/null
    [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
    wait 2>/dev/null
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
step() { echo "== $*"; }

command -v gdbus >/dev/null || { echo "SKIP: no gdbus"; exit 0; }
mapfile -t bus < <(dbus-daemon --session --print-address=1 --print-pid=1 --fork)
[ "${#bus[@]}" -ge 2 ] || fail "dbus-daemon did not start"
export DBUS_SESSION_BUS_ADDRESS=${bus[0]}
bus_pid=${bus[1]}

name=com.example.vornix.time
path=/com/example/vornix/time
iface=com.example.vornix.time.Tasks
# call <method> [args...]: reply in $o, error in $e, exit code in $rc.
call() {
    local method=$1
    shift
    gdbus call --session --dest "$name" --object-path "$path" --method "$iface.$method" "$@" \
        >"$out/o" 2>"$out/e"
    rc=$?
    o=$(cat "$out/o")
    e=$(cat "$out/e")
}
# refused <error line> <method> [args...]: fails with that message, tasks unchanged.
refused() {
    local message=$1
    shift
    call List
    local before=$o
    call "$@"
    [ "$rc" != 0 ] || fail "$*: not refused: $o"
    [[ "$e" == *"com.example.vornix.time.Error.Failed: $message"* ]] || fail "$*: error [$e], want [$message]"
    call List
    [ "$o" = "$before" ] || fail "$*: the tasks changed: $o"
}

step "the program takes the name"
QT_QPA_PLATFORM=offscreen "$exe" >"$out/gui.log" 2>&1 &
gui=$!
for _ in $(seq 1 100); do
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner "$name" 2>/dev/null | grep -q true && break
    sleep 0.1
done
call List
[ "$rc" = 0 ] || fail "no $name on the bus: $e $(cat "$out/gui.log")"
[ "$o" = "(@a(ubss) [],)" ] || fail "List of an empty folder: $o"

step "methods"
call Add "{'every-day': <'08:30'>, 'popup': <'开会'>}"
[ "$o" = "(uint32 1,)" ] || fail "Add: $o $e"
call Add "{'in': <'10m'>, 'popup': <'喝水'>, 'loop': <true>}"
[ "$o" = "(uint32 2,)" ] || fail "Add: $o $e"
call Stop "[1]"
[ "$rc" = 0 ] || fail "Stop: $e"
call List
[ "$o" = "([(uint32 1, false, '每天 08:30:00', '开会'), (2, true, '倒计时 600 (10 分)', '喝水')],)" ] || fail "List: $o"
call Start "[1]"
[ "$rc" = 0 ] || fail "Start: $e"
call Export
[ "$rc" = 0 ] && [[ "$o" == *喝水* ]] || fail "Export: $o $e"
/usr/bin/python3 -c 'import ast,sys; print(ast.literal_eval(sys.stdin.read())[0], end="")' <"$out/o" >"$out/export.json" ||
    fail "Export is no string"
call Remove "[1, 2]"
[ "$rc" = 0 ] || fail "Remove: $e"
call Import "$(cat "$out/export.json")"
[ "$o" = "('导入了 2 个任务（第 1 至 2 行）',)" ] || fail "Import: $o $e"
call List
[ "$o" = "([(uint32 1, true, '每天 08:30:00', '开会'), (2, true, '倒计时 600 (10 分)', '喝水')],)" ] || fail "List after import: $o"
call NextDue
[ "$rc" = 0 ] || fail "NextDue: $e"

step "refusals: the command line's messages, naming the keys"
refused "没有第 9 行（共 2 个任务）" Start "[9]"
refused "行号“0”应为 1 起的整数" Remove "[0]"
refused "Stop 需要至少一个行号" Stop "@au []"
refused "未知的键“colour”（可用的键：time、in、every-day、popup、audio、open、visit、close、notes、forced、loop、stopped）" \
    Add "{'colour': <'red'>}"
refused "loop 的值应为真假值" Add "{'in': <'1m'>, 'loop': <'yes'>}"
refused "文件名“ding.wav”是相对路径，但不知道从哪个文件夹算起" Add "{'in': <'1m'>, 'audio': <'ding.wav'>}"
# The command line's own message for the same bad add, with the key for the option.
"$exe" --add --in 1m --close 9 >/dev/null 2>"$out/cli-e"
[ -s "$out/cli-e" ] || fail "the command line took --close 9"
refused "$(head -n1 "$out/cli-e" | sed 's/^--close/close/')" Add "{'in': <'1m'>, 'close': <'9'>}"
refused "$(head -n1 "$out/cli-e" | sed 's/^--close/close/')" Add "{'in': <'1m'>, 'close': <uint32 9>}"
echo '不是 JSON' | "$exe" --import - 2>"$out/cli-e" >/dev/null
[ -s "$out/cli-e" ] || fail "the command line took no JSON"
refused "$(head -n1 "$out/cli-e")" Import "'不是 JSON'"

step "a close action as a number"
call Add "{'in': <'1h'>, 'close': <6>, 'stopped': <true>}"
[ "$o" = "(uint32 3,)" ] || fail "Add with close 6: $o $e"
call Remove "[3]"
[ "$rc" = 0 ] || fail "Remove: $e"

step "introspection names every argument"
gdbus introspect --session --dest "$name" --object-path "$path" >"$out/introspect" 2>&1 ||
    fail "introspect: $(cat "$out/introspect")"
for want in "out a(ubss) tasks" "in  a{sv} options" "out u row" "in  au rows" "out s json" "in  s json" \
    "out s result" "out s when" "u row" "s text"; do
    grep -qF "$want" "$out/introspect" || fail "introspection lacks [$want]: $(cat "$out/introspect")"
done
grep -q "arg_" "$out/introspect" && fail "unnamed arguments: $(cat "$out/introspect")"

step "signals: a task fires, the list changes"
gdbus monitor --session --dest "$name" >"$out/monitor" 2>&1 &
monitor=$!
sleep 0.5
call Add "{'in': <'1s'>, 'popup': <'到点了'>}"
[ "$o" = "(uint32 3,)" ] || fail "Add: $o $e"
for _ in $(seq 1 50); do
    grep -q "TaskFired" "$out/monitor" && break
    sleep 0.1
done
kill "$monitor" 2>/dev/null
wait "$monitor" 2>/dev/null
grep -q "$iface.ListChanged ()" "$out/monitor" || fail "no ListChanged: $(cat "$out/monitor")"
grep -q "$iface.TaskFired (uint32 3, '到点了')" "$out/monitor" || fail "no TaskFired: $(cat "$out/monitor")"

kill -TERM "$gui"
wait "$gui"
gui=
echo "all D-Bus checks passed"
