#!/usr/bin/env bash
# End to end on a virtual display: quitting while a close-system countdown or
# an update download runs stops them, and the program is gone within a second
# with exit code 0 (checked against a generous 3 s bound, the time printed).
# Quit through the tray menu's 退出 and through SIGTERM. The system bus is a
# mock logind on a private bus; the download comes from 127.0.0.1.
# Usage: quit_e2e.sh <program> <output directory>. Exits 77 (skipped) when a
# tool is missing.
set -u
exe=$1
out=$2

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
require_tools Xvfb xdotool xwininfo import trayer iconv dbus-daemon
/usr/bin/python3 -c 'import dbusmock' 2>/dev/null || { echo "skipped: python3-dbusmock is missing"; exit 77; }
[ -x "$exe" ] || { echo "program not built: $exe"; exit 1; }

rm -rf "$out"
mkdir -p "$out/home" "$out/site" "$out/config" "$out/runtime"
chmod 700 "$out/runtime"

limit=3  # seconds; the goal is one, the rest is room for a loaded machine

window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
has_window() { [ -n "$(window "$1")" ]; }
press() {
    local id
    id=$(window "$1")
    [ -n "$id" ] || fail "no window named $1"
    xdotool windowactivate --sync "$id" 2>/dev/null || xdotool windowfocus --sync "$id"
    sleep 0.3
    xdotool key --window "$id" "$2"
}
now() { echo "$EPOCHREALTIME"; }
# gone_in_time <pid> <start> <what>: the program must be gone within $limit
# seconds of start, with exit code 0; prints the time it took.
gone_in_time() {
    local pid=$1 start=$2 what=$3 end took code
    end=$(echo "$start + $limit" | bc)
    while kill -0 "$pid" 2>/dev/null; do
        [ "$(echo "$(now) > $end" | bc)" -eq 1 ] && fail "still running ${limit} s after $what"
        sleep 0.02
    done
    took=$(echo "$(now) - $start" | bc)
    wait "$pid"
    code=$?
    printf 'measured: gone %.3f s after %s\n' "$took" "$what"
    [ "$code" -eq 0 ] || fail "exit code $code after $what"
}
no_power_call() {
    grep -Eq "PowerOff|Reboot|Suspend|Hibernate" "$out/logind.log" && fail "the machine was to be closed ($1)"
    return 0
}

step "virtual display, private bus with a mock logind, tray host"
start_display
start_private_bus
export VORNIX_RELEASE_PAGE=http://127.0.0.1:9/release.html
/usr/bin/python3 -m dbusmock --system --template logind >"$out/logind.log" 2>&1 &
pids+=($!)
logind_up() {
    gdbus introspect --system --dest org.freedesktop.login1 --object-path /org/freedesktop/login1 >/dev/null 2>&1
}
wait_for 15 logind_up || fail "mock logind did not come up"
start_trayer
pids+=($trayer_pid)

# start_with_countdown <log>: a shutdown task due in two seconds; its
# confirmation box is up and the countdown running when this returns.
start_with_countdown() {
    "$exe" --add --in 2s --close 1 >/dev/null 2>"$out/add.log" || fail "could not add the task: $(cat "$out/add.log")"
    "$exe" >"$out/$1" 2>&1 &
    prog=$!
    wait_for 15 shown || fail "main window not shown"
    wait_for 10 docked || fail "tray icon not docked"
    wait_for 15 has_window '^时间到了$' || fail "no close confirmation"
    sleep 1  # a second of the countdown has gone
}

step "countdown running, 退出 from the tray menu"
start_with_countdown program-1.log
shot 01-countdown
click_icon 3
sleep 0.5
start=$(now)
xdotool key l
gone_in_time "$prog" "$start" "退出 from the tray menu during a countdown"
no_power_call "退出 during a countdown"

step "countdown running, SIGTERM"
start_with_countdown program-2.log
start=$(now)
kill -TERM "$prog"
gone_in_time "$prog" "$start" "SIGTERM during a countdown"
sleep 1
no_power_call "SIGTERM during a countdown"

step "release site on 127.0.0.1 with a download that trickles"
/usr/bin/python3 - "$out/port" >"$out/server.log" 2>&1 <<'EOF' &
import http.server, sys, time
port_file = sys.argv[1]
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path == "/release.html":
            body = open(sys.argv[1] + ".page", "rb").read()
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=gbk")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        # Ten megabytes at a kilobyte every 50 ms: minutes of download.
        self.send_response(200)
        self.send_header("Content-Type", "application/zip")
        self.send_header("Content-Length", str(10 * 1024 * 1024))
        self.end_headers()
        try:
            while True:
                self.wfile.write(b"x" * 1024)
                self.wfile.flush()
                time.sleep(0.05)
        except OSError:
            pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(port_file, "w") as f:
    f.write(str(server.server_address[1]))
server.serve_forever()
EOF
server_pid=$!
pids+=($server_pid)
wait_for 10 test -s "$out/port" || fail "local server did not start"
base="http://127.0.0.1:$(cat "$out/port")"
cat <<EOF | iconv -f UTF-8 -t GBK >"$out/port.page"
<html><body>
[版本]99.0.0.1[版本] [格式]zip[格式] [大小]10 MB[大小] [日期]2024年5月1日[日期]
[内容]慢慢下载[内容]
[地址]本地通道;;;$base/slow.zip;;;Vornix时间-99.zip[地址]
[备注]本地测试发布页[备注]
</body></html>
EOF
printf '[更新]\r\n地址=%s/release.html\r\n' "$base" | iconv -f UTF-8 -t GBK >"$VORNIX_HOME/Vornix时间.ini"
# No task of the countdowns above may fire during the download.
rm -f "$VORNIX_HOME/Vornix时间.edb"

step "download running, SIGTERM"
"$exe" >"$out/program-3.log" 2>&1 &
prog=$!
wait_for 15 has_window '^Vornix时间 - ' || fail "main window not shown"
wait_for 20 has_window '^信息：$' || fail "no question about the newer version"
sleep 0.5
press '^信息：$' Return
wait_for 10 has_window '在线升级' || fail "the wizard did not open after Yes"
sleep 0.5
press '在线升级' alt+x
wait_for 15 grep -q 'GET /release.html' "$out/server.log" || fail "release page not fetched"
sleep 1.5
press '在线升级' alt+x
wait_for 15 grep -q 'GET /slow.zip' "$out/server.log" || fail "download did not start"
sleep 1.5
shot 02-downloading
start=$(now)
kill -TERM "$prog"
gone_in_time "$prog" "$start" "SIGTERM during a download"
[ ! -e "$VORNIX_HOME/Vornix时间-99.zip" ] || fail "a cut-off download was kept"

echo "PASS (screenshots in $out)"
exit 0
