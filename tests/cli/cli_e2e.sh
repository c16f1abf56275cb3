#!/usr/bin/env bash
# The task commands of the real program, first with no copy running on the
# data folder (the command opens the database itself), then with one running
# (offscreen): the command goes to it. Every bad input ends with 1, one line on
# stderr, nothing on stdout and the tasks as they were.
#   cli_e2e.sh <program> <work folder>
set -u
exe=$1
out=$2
rm -rf "$out"
mkdir -p "$out/home" "$out/runtime" "$out/cwd"
chmod 700 "$out/runtime"
export VORNIX_HOME=$out/home XDG_RUNTIME_DIR=$out/runtime
export VORNIX_RELEASE_PAGE=http://127.0.0.1:9/ SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY
cd "$out/cwd" || exit 1

gui=
cleanup() { [ -n "$gui" ] && kill "$gui" 2>/dev/null; wait 2>/dev/null; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
step() { echo "== $*"; }

# run <args...>: the program's stdout, stderr and exit code in $o, $e, $rc.
run() {
    "$exe" "$@" >"$out/o" 2>"$out/e"
    rc=$?
    o=$(cat "$out/o")
    e=$(cat "$out/e")
}
# run_in <file> <args...>: as run, with the file as standard input.
run_in() {
    local from=$1
    shift
    "$exe" "$@" <"$from" >"$out/o" 2>"$out/e"
    rc=$?
    o=$(cat "$out/o")
    e=$(cat "$out/e")
}
# stdin_import <tag>: export to stdout, clear, import from stdin gives the same
# records; input that is no JSON or too big imports nothing.
stdin_import() {
    local tag=$1
    snapshot "stdin-before-$tag.json"
    local n
    n=$(/usr/bin/python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))["tasks"]))' "$out/stdin-before-$tag.json")
    [ "$n" -gt 0 ] || fail "$tag: nothing to export"
    # A file named "-" in the caller's folder is not what "-" means.
    echo '不是 JSON' >-
    expect 0 "" --remove $(seq 1 "$n")
    run_in "$out/stdin-before-$tag.json" --import -
    [ "$rc" = 0 ] || fail "$tag: --import - ended with $rc: $e"
    [ "$o" = "导入了 $n 个任务（第 1 至 $n 行）" ] || fail "$tag: --import - printed [$o]"
    snapshot "stdin-after-$tag.json"
    cmp -s "$out/stdin-before-$tag.json" "$out/stdin-after-$tag.json" || fail "$tag: records differ after --import -"
    # The importer reads to the end before it claims the folder, which the
    # exporter holds (no copy running) until it has written everything.
    "$exe" --export - | "$exe" --import - >/dev/null 2>"$out/e" ||
        fail "$tag: a pipe from --export - to --import - failed: $(cat "$out/e")"
    run_in /dev/null --import -
    [ "$rc" = 1 ] && [[ "$e" == *"不是有效的 JSON"* ]] || fail "$tag: empty input: $rc [$e]"
    head -c $((16 * 1024 * 1024 + 1)) /dev/zero | tr '\0' ' ' >"$out/big.json"
    run_in "$out/big.json" --import -
    [ "$rc" = 1 ] && [[ "$e" == *"太大"* ]] && [ -z "$o" ] || fail "$tag: too big: $rc [$e] [$o]"
    [ "$(wc -l <"$out/e")" = 1 ] || fail "$tag: too big wrote more than one line: $e"
    snapshot "stdin-end-$tag.json"
    [ "$(/usr/bin/python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))["tasks"]))' "$out/stdin-end-$tag.json")" = $((2 * n)) ] ||
        fail "$tag: the piped import or a refused one changed the count"
    expect 0 "" --remove $(seq $((n + 1)) $((2 * n)))
    rm -f -- -
}
expect() {  # expect <exit code> <stdout> <args...>
    local want_rc=$1 want_out=$2
    shift 2
    run "$@"
    [ "$rc" = "$want_rc" ] || fail "$* ended with $rc, not $want_rc: $e"
    [ "$o" = "$want_out" ] || fail "$* printed [$o], not [$want_out]"
}
snapshot() { "$exe" --export - >"$out/$1" || fail "export $1"; }

long=$(printf '长%.0s' $(seq 1 257))
bad_inputs() {  # bad_inputs <tag>: every case leaves the tasks as they were
    local tag=$1 i=0
    local -a cases=(
        "提示|--add|--in|5m|--popup|$long"
        "2147483647|--add|--in|2147483648s"
        "2147483647|--add|--time|倒计时 2147483648"
        "不是程序的格式|--add|--time|每日 08:30:00"
        "没有第 9 行|--remove|1|9"
        "没有第 9 行|--start|9"
        "只能和 --add|--list|--popup|x"
    )
    snapshot "before-$tag.json"
    for c in "${cases[@]}"; do
        IFS='|' read -r -a parts <<<"$c"
        local says=${parts[0]}
        run "${parts[@]:1}"
        [ "$rc" = 1 ] || fail "$tag: ${parts[*]:1} ended with $rc"
        [ -z "$o" ] || fail "$tag: ${parts[*]:1} printed [$o]"
        [ "$(wc -l <"$out/e")" = 1 ] || fail "$tag: ${parts[*]:1} wrote more than one line: $e"
        [[ "$e" == *"$says"* ]] || fail "$tag: ${parts[*]:1} said [$e], not [$says]"
        snapshot "after-$tag-$i.json"
        cmp -s "$out/before-$tag.json" "$out/after-$tag-$i.json" || fail "$tag: ${parts[*]:1} changed the tasks"
        i=$((i + 1))
    done
}

step "help names the command as called"
mkdir -p "$out/bin"
ln -sf "$exe" "$out/bin/vornix"
for call in "$out/bin/vornix" vornix; do
    PATH=$out/bin:$PATH "$call" --help >"$out/help.txt" 2>&1 || fail "$call --help ended with $?"
    grep -q "^用法：vornix \[选项\]" "$out/help.txt" || fail "$call --help: $(head -1 "$out/help.txt")"
    grep -q "例：vornix --list --json" "$out/help.txt" || fail "$call --help examples: $(cat "$out/help.txt")"
    ! grep -q "Vornix时间 -" "$out/help.txt" || fail "$call --help still names Vornix时间"
    PATH=$out/bin:$PATH "$call" --no-such-option >"$out/o" 2>"$out/e"
    [ $? = 2 ] && grep -q "^用法：vornix " "$out/e" || fail "$call usage error: $(cat "$out/e")"
done
"$exe" --help | grep -q "^用法：$(basename "$exe") " || fail "the build's file is not named in its help"

step "--add warns of a missing sound file and adds the task"
run --add --in 5m --audio /no/such.wav --popup 缺声音
[ "$rc" = 0 ] && [ "$o" = 1 ] || fail "--add with a missing sound ended with $rc, printed [$o]: $e"
echo "$e" | grep -q "“/no/such.wav”" || fail "no warning about the missing sound: [$e]"
expect 0 "" --remove 1

step "no copy running: add, list, json"
expect 0 1 --add --every-day 08:30 --popup 开会
expect 0 2 --add --in 90m --loop --notes "第一行"
expect 0 3 --add --time "星期一三五 08:30:00 周限一三" --close 6 --stopped
expect 0 "$(printf '1\t1\t每天 08:30:00\t开会\n2\t1\t倒计时 5400 (1.5 时)\t\n3\t0\t星期一三五 08:30:00 周限一三\t')" --list
run --list --json
/usr/bin/python3 -c '
import json, re, sys
tasks = json.loads(sys.argv[1])
names = ["启动", "类型", "循环", "时间", "提示", "音频", "打开", "访问", "关闭", "备注", "下次"]
assert len(tasks) == 3 and all(list(t) == names for t in tasks), tasks
assert tasks[2]["关闭"] == "关灯(关闭显示器以省电)" and tasks[2]["启动"] is False, tasks[2]
assert re.fullmatch(r"\d{4}-\d\d-\d\d 08:30:00", tasks[0]["下次"]), tasks[0]
assert tasks[1]["下次"] == "" and tasks[2]["下次"] == "", tasks
' "$o" || fail "--list --json"

step "no copy running: bad input"
bad_inputs direct

step "no copy running: export, remove all, import"
expect 0 "" --export tasks.json
[ -s "$out/cwd/tasks.json" ] || fail "the export is not in the caller's folder"
expect 0 "" --remove 3 1 2
expect 0 "" --list
expect 0 "导入了 3 个任务（第 1 至 3 行）" --import tasks.json
snapshot reimported.json
cmp -s "$out/cwd/tasks.json" "$out/reimported.json" || fail "the records differ after export, clear, import"

step "no copy running: import from standard input"
stdin_import direct

step "no copy running: an import with one bad task imports nothing"
sed 's/"每天 08:30:00"/"每天 08:61:00"/' tasks.json >bad.json
snapshot before-bad-import.json
run --import bad.json
[ "$rc" = 1 ] && [[ "$e" == *"第 1 个任务的“时间”"* ]] || fail "bad import: $rc [$e]"
snapshot after-bad-import.json
cmp -s "$out/before-bad-import.json" "$out/after-bad-import.json" || fail "a bad import changed the tasks"

step "no copy running: calendar feed"
run --export-ics feed.ics
[ "$rc" = 0 ] || fail "--export-ics: $e"
[[ "$e" == *"第 2 行“倒计时 5400 (1.5 时)”"* ]] || fail "the timer is not listed: [$e]"
/usr/bin/python3 -c '
import icalendar, sys
cal = icalendar.Calendar.from_ical(open(sys.argv[1], "rb").read())
events = cal.walk("VEVENT")
assert [str(e["SUMMARY"]) for e in events] == ["开会"], events
assert str(events[0]["RRULE"].to_ical(), "ascii") == "FREQ=DAILY"
' feed.ics || fail "the feed does not read back"

step "a copy running: commands go to it"
QT_QPA_PLATFORM=offscreen "$exe" >"$out/gui.log" 2>&1 &
gui=$!
for _ in $(seq 1 100); do
    [ -e "$out/home/Vornix时间.lock" ] && break
    sleep 0.1
done
[ -e "$out/home/Vornix时间.lock" ] || fail "the program did not start: $(cat "$out/gui.log")"
# A task whose sound file is missing when it fires says so in the log.
run --add --in 1s --audio /no/such-fired.wav
[ "$rc" = 0 ] && [ "$o" = 4 ] || fail "--add of a task due in 1 s ended with $rc, printed [$o]: $e"
for _ in $(seq 1 100); do
    grep -q "cannot find sound file /no/such-fired.wav" "$out/gui.log" && break
    sleep 0.1
done
grep -q "cannot find sound file /no/such-fired.wav" "$out/gui.log" ||
    fail "the missing sound file was not logged when the task fired: $(cat "$out/gui.log")"
expect 0 "" --remove 4
expect 0 4 --add --in 10m --popup 运行中
expect 0 "" --stop 1
run --list
[[ "$o" == *$'1\t0\t每天 08:30:00\t开会'* && "$o" == *$'4\t1\t倒计时 600 (10 分)\t运行中'* ]] || fail "list from the running copy: [$o]"
step "a copy running: reached from cron, ssh or a shell without the desktop's runtime folder"
for env_change in "-u XDG_RUNTIME_DIR" "XDG_RUNTIME_DIR=$out/elsewhere" "-i VORNIX_HOME=$out/home PATH=/usr/bin:/bin"; do
    # shellcheck disable=SC2086
    o=$(env $env_change "$exe" --list 2>&1) || fail "--list with env $env_change: [$o]"
    [[ "$o" == *$'4\t1\t倒计时 600 (10 分)\t运行中'* ]] || fail "--list with env $env_change did not reach the running copy: [$o]"
done
bad_inputs running
step "a copy running: import from standard input"
stdin_import running
expect 0 "" --remove 4
running_list=$(snapshot running.json; cat "$out/running.json")
kill -CONT "$gui" 2>/dev/null || fail "the running copy ended"

step "the running copy ends; the database holds what it showed"
kill -TERM "$gui"
wait "$gui"
gui_rc=$?
gui=
[ "$gui_rc" = 0 ] || fail "the running copy ended with $gui_rc"
snapshot after-gui.json
[ "$(cat "$out/after-gui.json")" = "$running_list" ] || fail "the database differs from the running copy's list"
step "locks that name no live holder here"
lock="$out/home/Vornix时间.lock"
: >"$lock"
run --list </dev/null
[ "$rc" = 0 ] || fail "an empty lock file kept --list out ($rc): $e"
printf '4242\nVornix时间\n另一台电脑\n' >"$lock"
run --list </dev/null
[ "$rc" = 1 ] || fail "a lock from another machine was taken silently ($rc): $o"
[[ "$e" == *另一台电脑* && "$e" == *"进程 4242"* && "$e" == *--take-over-lock* ]] || fail "the foreign lock is not explained: [$e]"
[ -s "$lock" ] || fail "the foreign lock was removed without asking"
run --take-over-lock --list </dev/null
[ "$rc" = 0 ] || fail "--take-over-lock did not take the lock over ($rc): $e"
[ ! -e "$lock" ] || fail "the taken-over lock was left behind"
# On a terminal the same question is asked: no keeps the lock, yes takes it over.
if command -v script >/dev/null; then
    printf '4242\nVornix时间\n另一台电脑\n' >"$lock"
    printf 'n\n' | script -qec "'$exe' --list" /dev/null >"$out/tty" 2>&1
    rc=$?
    [ "$rc" = 1 ] && [ -s "$lock" ] || fail "no on the terminal did not keep the lock ($rc): $(cat "$out/tty")"
    grep -q '接管吗' "$out/tty" || fail "the terminal was not asked: $(cat "$out/tty")"
    printf 'y\n' | script -qec "'$exe' --list" /dev/null >"$out/tty" 2>&1
    rc=$?
    [ "$rc" = 0 ] && [ ! -e "$lock" ] || fail "yes on the terminal did not take the lock over ($rc): $(cat "$out/tty")"
fi

echo "all task command checks passed"
