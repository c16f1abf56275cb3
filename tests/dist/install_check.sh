#!/usr/bin/env bash
# Installs the build into a staging folder (DESTDIR) and checks what a desktop
# reads from it: the launcher entry and the metainfo pass their validators
# without a remark, and every file they name is there.
# Usage: install_check.sh <build dir> <output dir> <app id> <version> <product name>
set -u
build=$1 out=$2 id=$3 version=$4 product=$5
for tool in desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
fail() { echo "FAIL: $*"; exit 1; }

rm -rf "$out"
mkdir -p "$out"
stage=$out/stage
DESTDIR=$stage cmake --install "$build" --prefix /usr >"$out/install.log" 2>&1 || fail "install: $(cat "$out/install.log")"
share=$stage/usr/share
desktop=$share/applications/$id.desktop
metainfo=$share/metainfo/$id.metainfo.xml
[ -f "$desktop" ] || fail "no launcher entry $desktop"
[ -f "$metainfo" ] || fail "no metainfo $metainfo"

said=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $said"
[ -z "$said" ] || fail "desktop-file-validate: $said"
# Pedantic remarks count too: a clean file gets the one line of success only.
said=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || fail "appstreamcli: $said"
echo "$said" | grep -qE '^ *[EWIP]: ' && fail "appstreamcli: $said"

key() { sed -n "s/^$1=//p" "$desktop" | head -1; }
[ -x "$stage/usr/bin/$(key Exec | awk '{print $1}')" ] || fail "Exec names no installed program: $(key Exec)"
[ "$(key StartupWMClass)" = "$product" ] || fail "StartupWMClass is '$(key StartupWMClass)', not '$product'"
icon=$(key Icon)
[ -f "$share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon.svg"
for size in 16 22 24 32 48 64 128 256; do
    png=$share/icons/hicolor/${size}x${size}/apps/$icon.png
    [ -f "$png" ] || fail "no ${size}px icon"
    # The PNG's own header says its size (bytes 16-23: width, height).
    dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
    [ "$dims" = "${size}x${size}" ] || fail "${size}px icon is $dims"
done
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo names no release $version"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "metainfo launches no $id.desktop"
grep -q "<screenshot type=\"default\">" "$metainfo" || fail "metainfo has no screenshot"
iface=$share/dbus-1/interfaces/$id.Tasks.xml
[ -f "$iface" ] || fail "no D-Bus interface file $iface"
/usr/bin/python3 -c 'import sys, xml.etree.ElementTree as E
i = E.parse(sys.argv[1]).getroot().find("interface")
assert i.get("name") == sys.argv[2] + ".Tasks", i.get("name")
assert {m.get("name") for m in i.findall("method")} == {"List", "Add", "Start", "Stop", "Remove", "Skip", "Unskip", "Export", "Import", "NextDue"}
' "$iface" "$id" || fail "the D-Bus interface file does not name the methods"
echo "installed and validated: $(find "$stage" -type f | wc -l) files"
