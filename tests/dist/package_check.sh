#!/usr/bin/env bash
# Builds the Debian package with cpack, checks its computed dependencies,
# unpacks it and runs the unpacked program offscreen: it must create its files
# and end with 0 on SIGTERM.
# Usage: package_check.sh <build dir> <output dir> <product name> <version>
set -u
build=$1 out=$2 product=$3 version=$4
for tool in cpack dpkg-deb dpkg-shlibdeps dbus-daemon; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
fail() { echo "FAIL: $*"; exit 1; }
pid= bus_pid=
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
}
trap cleanup EXIT

rm -rf "$out"
mkdir -p "$out/pkg" "$out/home" "$out/data" "$out/config" "$out/runtime"
chmod 700 "$out/runtime"
cpack -G DEB -B "$out/pkg" --config "$build/CPackConfig.cmake" >"$out/cpack.log" 2>&1 || fail "cpack: $(tail -20 "$out/cpack.log")"
deb=$(ls "$out"/pkg/*.deb 2>/dev/null | head -1)
[ -f "$deb" ] || fail "cpack made no .deb"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "Depends: $depends"
echo "Recommends: $recommends"
# Worked out from the executable's libraries, and the run-time ones added by hand.
for needed in libc6 libqt6widgets6 libqt6dbus6 libsqlcipher0 libcurl4 libsdl2-mixer-2.0-0 libpcre2-8-0 libx11-6 \
              libxext6 qt6-qpa-plugins xdg-utils; do
    echo "$depends" | grep -qE "(^|, )$needed( |,|$)" || fail "Depends lacks $needed"
done
echo "$recommends" | grep -q "timgm6mb-soundfont" || fail "Recommends lacks timgm6mb-soundfont"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version), not $version"

dpkg-deb -x "$deb" "$out/root" || fail "dpkg-deb -x"
desktop=$(ls "$out"/root/usr/share/applications/*.desktop 2>/dev/null | head -1)
[ -f "$desktop" ] || fail "no launcher entry in the package"
# The program the launcher entry starts.
exe=$out/root/usr/bin/$(sed -n 's/^Exec=//p' "$desktop" | awk '{print $1}')
[ -x "$exe" ] || fail "no $exe in the package"

# A bus of our own for both buses, so nothing the program asks reaches the machine.
bus=$(dbus-daemon --session --print-address=1 --print-pid=1 --fork) || fail "no private bus"
bus_pid=$(echo "$bus" | sed -n 2p)
export DBUS_SESSION_BUS_ADDRESS=$(echo "$bus" | sed -n 1p)
export DBUS_SYSTEM_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS
export QT_QPA_PLATFORM=offscreen VORNIX_HOME=$out/home XDG_DATA_HOME=$out/data XDG_CONFIG_HOME=$out/config \
    XDG_RUNTIME_DIR=$out/runtime VORNIX_RELEASE_PAGE=http://127.0.0.1:9/
unset SESSION_MANAGER DISPLAY WAYLAND_DISPLAY
"$exe" >"$out/program.log" 2>&1 &
pid=$!
end=$((SECONDS + 30))
until [ -s "$out/home/$product.edb" ]; do
    kill -0 "$pid" 2>/dev/null || fail "the unpacked program ended early: $(cat "$out/program.log")"
    [ "$SECONDS" -ge "$end" ] && fail "no database after 30 s"
    sleep 0.2
done
sleep 1
kill -0 "$pid" 2>/dev/null || fail "the unpacked program did not stay up"
kill -TERM "$pid"
rc=
for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid"; rc=$?; break; }
    sleep 0.1
done
[ -n "$rc" ] || fail "still running 10 s after SIGTERM"
pid=
[ "$rc" = 0 ] || fail "ended with $rc on SIGTERM"
[ -f "$out/home/$product.ini" ] || fail "no settings file written on SIGTERM"
echo "unpacked program created $(ls "$out/home" | tr '\n' ' ')and ended with 0"
