#!/usr/bin/env bash
# --sync of the real program: two data folders stand for two machines, one
# Radicale (started here, on a free port, with a store of its own) for the
# calendar, python3-caldav for a third client (a phone's calendar).
#   sync_e2e.sh <program> <work folder>
set -u
exe=$1
out=$2
rm -rf "$out"
mkdir -p "$out/a" "$out/b" "$out/c" "$out/runtime" "$out/store"
chmod 700 "$out/runtime"
export XDG_RUNTIME_DIR=$out/runtime TZ=Europe/Berlin
export VORNIX_RELEASE_PAGE=http://127.0.0.1:9/ SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY VORNIX_SYNC_PASSWORD_FILE

server=
gui=
cleanup() {
    [ -n "$gui" ] && kill "$gui" 2>/dev/null
    [ -n "$server" ] && kill "$server" 2>/dev/null
    wait 2>/dev/null
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "stdout: $o"; echo "stderr: $e"; exit 1; }
step() { echo "== $*"; }

port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
start_server() {
    /usr/bin/radicale --config "" --server-hosts "127.0.0.1:$port" --auth-type none \
        --rights-type owner_only --storage-filesystem-folder "$out/store" >>"$out/radicale.log" 2>&1 &
    server=$!
    for _ in $(seq 200); do
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
        sleep 0.05
    done
    echo "radicale did not start"; cat "$out/radicale.log"; exit 1
}
start_server
url="http://127.0.0.1:$port/alice/vornix/"
for m in a b c; do
    printf '[同步]\n地址=%s\n用户=alice\n' "$url" >"$out/$m/Vornix时间.ini"
done

# on <machine> <args...>: the program's stdout, stderr and exit code in $o, $e, $rc.
on() {
    local m=$1
    shift
    VORNIX_HOME=$out/$m "$exe" "$@" >"$out/o" 2>"$out/e"
    rc=$?
    o=$(cat "$out/o")
    e=$(cat "$out/e")
}

step "a task added on the first machine reaches the second"
on a --add --every-day 08:30 --popup 起床 || true
[ "$rc" = 0 ] || fail "add"
on a --sync
[ "$rc" = 0 ] || fail "first sync"
case "$o" in 已同步：发出\ 1\ 项*) ;; *) fail "first sync output" ;; esac
on b --sync
[ "$rc" = 0 ] || fail "second machine's sync"
case "$o" in *收到\ 1\ 项*) ;; *) fail "second machine's sync output" ;; esac
on b --list
case "$o" in *每天\ 08:30:00*起床*) ;; *) fail "second machine's list" ;; esac

step "an event another client writes becomes a task"
/usr/bin/python3 - "$url" <<'PY' || fail "python3-caldav"
import sys, caldav
client = caldav.DAVClient(url=sys.argv[1], username="alice", password="x")
calendar = caldav.Calendar(client=client, url=sys.argv[1])
calendar.save_event("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//phone//EN\r\nBEGIN:VEVENT\r\n"
                    "UID:phone-1\r\nDTSTAMP:20270101T000000Z\r\nDTSTART;TZID=Europe/Berlin:20270412T091500\r\n"
                    "RRULE:FREQ=WEEKLY;BYDAY=MO,FR\r\nSUMMARY:周会\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
PY
on a --sync
[ "$rc" = 0 ] || fail "sync after the other client"
on a --list
case "$o" in *星期一五\ 09:15:00*周会*) ;; *) fail "the other client's event" ;; esac

step "a password file others can read is refused"
echo secret >"$out/password"
chmod 644 "$out/password"
VORNIX_SYNC_PASSWORD_FILE=$out/password on a --sync
[ "$rc" = 1 ] || fail "open password file accepted"
case "$e" in 密码文件*0600*) ;; *) fail "open password file message" ;; esac
chmod 600 "$out/password"
VORNIX_SYNC_PASSWORD_FILE=$out/password on a --sync
[ "$rc" = 0 ] || fail "private password file"

step "the server down: exit 1 with the reason, and the change goes out later"
kill "$server"; wait "$server" 2>/dev/null; server=
on a --add --every-day 10:00 --popup 离线
on a --sync
[ "$rc" = 1 ] || fail "sync with the server down"
# The last line says why (a log line of the failed request may come before it).
[ "$(printf '%s\n' "$e" | tail -n 1)" = "同步失败：无法连接服务器" ] || fail "server down message"
start_server
on a --sync
[ "$rc" = 0 ] || fail "sync with the server back"
case "$o" in 已同步：发出\ 1\ 项*) ;; *) fail "the waiting change" ;; esac
on b --sync
on b --list
case "$o" in *离线*) ;; *) fail "the waiting change on the second machine" ;; esac

step "the running program syncs at start, off its window's thread, and its list follows"
on c --add --every-day 21:00 --popup 第三台
[ "$rc" = 0 ] || fail "add on the third machine"
VORNIX_HOME=$out/c QT_QPA_PLATFORM=offscreen "$exe" >"$out/gui.log" 2>&1 &
gui=$!
for _ in $(seq 1 300); do
    on c --list
    case "$o" in *离线*) break ;; esac
    sleep 0.1
done
for want in 起床 周会 离线 第三台; do
    case "$o" in *"$want"*) ;; *) fail "the running program's list after its sync lacks $want: $(cat "$out/gui.log")" ;; esac
done
on a --sync
on a --list
case "$o" in *第三台*) ;; *) fail "the running program's own task did not go up" ;; esac
on c --add --every-day 22:00 --popup 运行中加的
on c --sync
[ "$rc" = 0 ] || fail "--sync handed to the running copy"
case "$o" in 已同步：发出\ 1\ 项*) ;; *) fail "--sync handed to the running copy: output" ;; esac
on a --sync
on a --list
case "$o" in *运行中加的*) ;; *) fail "the task added to the running copy did not go up" ;; esac
kill -TERM "$gui"
wait "$gui"
gui_rc=$?
gui=
[ "$gui_rc" = 0 ] || fail "the running program ended with $gui_rc: $(cat "$out/gui.log")"

echo "sync end to end: ok"
