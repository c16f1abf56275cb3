#!/usr/bin/env bash
# End to end on a virtual display: the real program finds a newer version on a
# release page served from 127.0.0.1, asks, opens the update wizard, shows the
# release with its screenshots and downloads the new version into its folder.
# Usage: update_walk.sh <program> <output directory>. Exits 77 (skipped) when a
# tool is missing. Talks to no address but 127.0.0.1 and to no system bus.
set -u
exe=$1
out=$2

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
require_tools Xvfb xdotool import convert iconv dbus-daemon
[ -x "$exe" ] || { echo "program not built: $exe"; exit 1; }

rm -rf "$out"
mkdir -p "$out/home" "$out/site" "$out/config" "$out/runtime"
chmod 700 "$out/runtime"

window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
has_window() { [ -n "$(window "$1")" ]; }
no_window() { [ -z "$(window "$1")" ]; }
press() {
    local id
    id=$(window "$1") || return 1
    [ -n "$id" ] || fail "no window named $1"
    xdotool windowactivate --sync "$id" 2>/dev/null || xdotool windowfocus --sync "$id"
    sleep 0.3
    xdotool key --window "$id" "$2"
}

step "release site on 127.0.0.1"
head -c 300000 /dev/urandom >"$out/site/new.zip"
digest=$(sha256sum "$out/site/new.zip" | cut -d' ' -f1)
convert -size 320x240 xc:'#c03030' -fill white -pointsize 40 -annotate +40+130 'Shot 1' "$out/site/shot1.png"
convert -size 320x240 xc:'#30a040' -fill white -pointsize 40 -annotate +40+130 'Shot 2' "$out/site/shot2.png"
convert -size 320x240 xc:'#3050c0' -fill white -pointsize 40 -annotate +40+130 'Shot 3' "$out/site/shot3.png"
/usr/bin/python3 - "$out/site" "$out/port" >"$out/server.log" 2>&1 <<'EOF' &
import functools, http.server, sys
root, port_file = sys.argv[1], sys.argv[2]
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=root)
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
with open(port_file, "w") as f:
    f.write(str(server.server_address[1]))
server.serve_forever()
EOF
pids+=($!)
wait_for 10 test -s "$out/port" || fail "local server did not start"
base="http://127.0.0.1:$(cat "$out/port")"
# The page is GBK, as the release page always was.
cat <<EOF | iconv -f UTF-8 -t GBK >"$out/site/release.html"
<html><body>
[版本]1.3.0.100[版本] [格式]zip[格式] [大小]293 KB[大小] [日期]2024年5月1日[日期]
[内容]更快的任务列表[分隔]修正了查找对话框[分隔]新的截图查看器[内容]
[地址]本地通道;;;$base/new.zip;;;Vornix时间-1.3.zip;;;$digest[分隔]备用通道;;;$base/new.zip[地址]
[截图]$base/shot1.png[分隔]$base/shot2.png[分隔]$base/shot3.png[截图]
[备注]本地测试发布页[备注]
</body></html>
EOF
printf '[更新]\r\n地址=%s/release.html\r\n' "$base" | iconv -f UTF-8 -t GBK >"$out/home/Vornix时间.ini"

step "virtual display and a private bus"
start_display
start_private_bus

step "start: the quiet check finds the newer version"
"$exe" >"$out/program.log" 2>&1 &
prog=$!
pids+=($prog)
wait_for 15 has_window '^Vornix时间 - ' || fail "main window not shown"
wait_for 20 has_window '^信息：$' || fail "no question about the newer version"
sleep 0.5
shot 01-newer-version-question
press '^信息：$' Return
wait_for 10 has_window '在线升级' || fail "the wizard did not open after Yes"
sleep 0.5
shot 02-wizard-welcome

step "check page, then the release with its screenshots"
press '在线升级' alt+x
wait_for 15 grep -q 'GET /shot3.png' "$out/server.log" || fail "screenshots not fetched"
sleep 1.5
shot 03-wizard-release
grep -q 'GET /release.html' "$out/server.log" || fail "release page not fetched"

step "screenshot viewer: open from the picture, step to the next, close with Esc"
viewer() {
    local id
    for id in $(xdotool search --onlyvisible --pid "$prog" 2>/dev/null); do
        xdotool getwindowgeometry "$id" 2>/dev/null | grep -q 'Geometry: 400x400' && { echo "$id"; return 0; }
    done
    return 1
}
has_viewer() { [ -n "$(viewer)" ]; }
no_viewer() { [ -z "$(viewer)" ]; }
wizard=$(window '在线升级')
# The picture box sits at 344,72 (136 x 136) on the tab page.
xdotool mousemove --window "$wizard" 422 278 click 1
wait_for 10 has_viewer || fail "the screenshot viewer did not open"
v=$(viewer)
xdotool windowfocus --sync "$v" 2>/dev/null
xdotool key --window "$v" Right
sleep 0.7
shot 04-viewer-second-shot
xdotool key --window "$v" Escape
wait_for 10 no_viewer || fail "Esc did not close the viewer"

step "download from the first channel"
press '在线升级' alt+x
# Unsigned (a digest only): kept under a name no release has, never the release's.
wait_for 30 cmp -s "$out/site/new.zip" "$out/home/Vornix时间-1.3.zip.未验证" || fail "download not complete"
[ ! -e "$out/home/Vornix时间-1.3.zip" ] || fail "an unsigned download took the release's name"
sleep 1.5
shot 05-wizard-finished

step "finish closes the wizard; the program keeps running"
press '在线升级' alt+w
wait_for 10 no_window '在线升级' || fail "the wizard did not close"
kill -0 "$prog" 2>/dev/null || fail "the program ended with the wizard"
echo "PASS (screenshots in $out)"
exit 0
