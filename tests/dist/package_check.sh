#!/usr/bin/env bash
# Builds the Debian package with cpack, checks its computed dependencies, its
# documents (copyright, changelog, manual page, metainfo date), the hardening
# of its executables and lintian's verdict, unpacks it and runs the unpacked program offscreen: it must create
# its files, end with 0 on SIGTERM and leave no journal beside its database.
# Usage: package_check.sh <build dir> <output dir> <product name> <version> [<source dir>]
set -u
build=$1 out=$2 product=$3 version=$4 source=${5:-}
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

# Built as Debian builds its programs: bound at start with read-only
# relocations, position-independent, fortified and stack-protected, and
# stripped of the compiler's notes.
helper=$out/root/usr/libexec/vornix/vornix-wake
[ -x "$helper" ] || fail "no $helper in the package"
if grep -q '^VORNIX_HARDEN:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null && command -v readelf >/dev/null; then
    for elf in "$exe" "$helper"; do
        name=$(basename "$elf")
        dynamic=$(readelf -dW "$elf")
        echo "$dynamic" | grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).* NOW' || fail "$name is not bound at start (BIND_NOW)"
        echo "$dynamic" | grep -qE '\(FLAGS_1\).* PIE' || fail "$name is not position-independent"
        readelf -lW "$elf" | grep -q 'GNU_RELRO' || fail "$name has no read-only relocations (RELRO)"
        symbols=$(readelf --dyn-syms -W "$elf")
        echo "$symbols" | grep -qE ' __[a-z_]+_chk(@|$)' || fail "$name calls no fortified functions (__*_chk)"
        echo "$symbols" | grep -q ' __stack_chk_fail' || fail "$name has no stack protector"
        ! readelf -SW "$elf" | grep -q ' \.comment ' || fail "$name keeps a .comment section"
    done
    echo "hardened: $(basename "$exe") and $(basename "$helper") bound at start, PIE, RELRO, fortified, no .comment"
else
    echo "not a hardened build (VORNIX_HARDEN off): hardening not checked"
fi

# Debian's documents for the package.
doc=$out/root/usr/share/doc/vornix
[ -f "$doc/copyright" ] || fail "no /usr/share/doc/vornix/copyright"
[ "$(head -1 "$doc/copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
    fail "copyright is not in the machine-readable format: $(head -1 "$doc/copyright")"
for field in Upstream-Name Files Copyright License; do
    grep -q "^$field: ." "$doc/copyright" || fail "copyright has no $field field"
done
grep -q "^Copyright: .*$product developers$" "$doc/copyright" || fail "copyright does not name the $product developers"
# Every licence named has its text, in its own paragraph or under the name.
for name in $(sed -n 's/^License: *//p' "$doc/copyright" | sort -u); do
    awk -v n="$name" '$0 == "License: " n { getline next_line; if (next_line ~ /^ /) found = 1 } END { exit !found }' \
        "$doc/copyright" || fail "copyright has no text for licence $name"
done
[ -f "$doc/changelog.gz" ] || fail "no /usr/share/doc/vornix/changelog.gz"
gzip -t "$doc/changelog.gz" || fail "changelog.gz is not gzip"
# gzip -n: neither a file name nor a time stamp in the header.
header=$(od -An -tx1 -N8 "$doc/changelog.gz" | tr -d ' \n')
[ "${header:6:2}" = 00 ] && [ "${header:8:8}" = 00000000 ] || fail "changelog.gz header carries a name or time: $header"
zcat "$doc/changelog.gz" >"$out/changelog"
if command -v dpkg-parsechangelog >/dev/null; then
    [ "$(dpkg-parsechangelog -l "$out/changelog" -S Version)" = "$version" ] ||
        fail "changelog's latest version is not $version: $(head -1 "$out/changelog")"
    dpkg-parsechangelog -l "$out/changelog" -S Date >/dev/null || fail "changelog's date does not read"
else
    head -1 "$out/changelog" | grep -q "^vornix ($version) " || fail "changelog starts: $(head -1 "$out/changelog")"
fi

# The manual page says what --help says, naming the installed command.
man=$out/root/usr/share/man/man1/vornix.1.gz
if grep -qE '^VORNIX_(SANITIZE|FUZZ):BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
    echo "sanitized build: no manual page made, none checked"
elif command -v help2man >/dev/null; then
    [ -f "$man" ] || fail "no manual page vornix.1.gz"
    zcat "$man" | sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' >"$out/man.txt"
    env -u DISPLAY -u WAYLAND_DISPLAY "$out/root/usr/bin/vornix" --help >"$out/help.txt" || fail "--help ended with $?"
    for option in $(grep -o -- '--[a-z][a-z-]*' "$out/help.txt" | sort -u); do
        grep -q -- "$option" "$out/man.txt" || fail "manual page lacks $option"
    done
    grep -q "^\.TH VORNIX" "$out/man.txt" || fail "manual page has no title line"
    grep -q "vornix --list" "$out/man.txt" || fail "manual page examples do not name vornix"
    ! grep -q "Vornix时间 --" "$out/man.txt" || fail "manual page names the build's file, not the command"
    # Its headings, title line and one-line summary are Chinese, as the help text is.
    english=$(grep -E '^\.SH +"?[A-Z]' "$out/man.txt" | tr '\n' ' ')
    [ -z "$english" ] || fail "manual page has English headings: $english"
    grep -qx '\.SH 名称' "$out/man.txt" || fail "manual page has no 名称 section"
    grep -q '^\.TH VORNIX "1" "[0-9]*年[0-9]*月" "vornix [0-9.]*" "用户命令"$' "$out/man.txt" ||
        fail "manual page title line: $(grep '^\.TH' "$out/man.txt")"
    if command -v lexgrog >/dev/null; then
        whatis=$(lexgrog "$man") || fail "lexgrog finds no 名称 entry: $whatis"
        echo "$whatis" | grep -q '"vornix - [^ -~]' || fail "the 名称 entry is not Chinese: $whatis"
    fi
    if command -v man >/dev/null; then
        said=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$man" 2>&1 >/dev/null)
        [ -z "$said" ] || fail "man warns about the manual page: $said"
    fi
else
    echo "help2man missing: manual page not checked"
fi

# The release date is the build's, not a fixed one.
metainfo=$(ls "$out"/root/usr/share/metainfo/*.xml | head -1)
released=$(sed -n 's/.*<release [^>]*date="\([0-9-]*\)".*/\1/p' "$metainfo")
[ -n "$released" ] || fail "metainfo has no release date"
if [ -n "$source" ] && [ -z "${SOURCE_DATE_EPOCH:-}" ] && git -C "$source" rev-parse >/dev/null 2>&1; then
    committed=$(TZ=UTC git -C "$source" log -1 --date=format-local:%Y-%m-%d --format=%cd)
    [ "$released" = "$committed" ] || fail "metainfo release date $released, last commit $committed"
fi

if command -v lintian >/dev/null; then
    lintian --display-info --fail-on error,warning --tag-display-limit 0 "$deb" >"$out/lintian.txt" 2>&1
    lrc=$?
    cat "$out/lintian.txt"
    [ "$lrc" = 0 ] || fail "lintian found errors or warnings"
    # A hardened build leaves lintian nothing to say, not even for information.
    if grep -q '^VORNIX_HARDEN:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
        ! grep -qE '^[EWI]: ' "$out/lintian.txt" || fail "lintian tags: $(grep -E '^[EWI]: ' "$out/lintian.txt" | tr '\n' ' ')"
    fi
else
    echo "lintian missing: not run"
fi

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
[ ! -e "$out/home/$product.edb-journal" ] || fail "journal left beside the database after a clean end"
echo "unpacked program created $(ls "$out/home" | tr '\n' ' ')and ended with 0"
