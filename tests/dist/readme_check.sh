#!/usr/bin/env bash
# The README's steps work as written: the program's target builds every file
# the package holds, settings examples carry no comment after a value (the
# reader takes it as part of the value), and every command line of the
# program in a shell example runs: `vornix` as installed, `build/Vornix时间`
# in the build folder before installing.
# Usage: readme_check.sh <build dir> <output dir> <source dir> <program>
set -u
build=$1 out=$2 source=$3 program=$4
readme=$source/README.md
fail() { echo "FAIL: $*"; failed=1; }
failed=0
rm -rf "$out"
mkdir -p "$out/bin" "$out/home" "$out/work" "$out/runtime" "$out/config"
chmod 700 "$out/runtime"

# `cmake --build build --target vornix` then `cpack`: each built file the
# install rules take from the build folder is built with the program.
if command -v ninja >/dev/null && [ -f "$build/build.ninja" ] && [ -f "$build/cmake_install.cmake" ]; then
    ninja -C "$build" -t inputs vornix >"$out/inputs.txt" 2>"$out/inputs.err" || fail "ninja -t inputs: $(cat "$out/inputs.err")"
    installed=$(grep -o "\"$build/[^\"]*\"" "$build/cmake_install.cmake" | tr -d '"' | sort -u)
    checked=0
    for file in $installed; do
        relative=${file#"$build"/}
        # Only what ninja builds; configure writes the rest.
        ninja -C "$build" -t query "$relative" >/dev/null 2>&1 || continue
        checked=$((checked + 1))
        [ "$file" = "$program" ] && continue
        grep -qxF "$relative" "$out/inputs.txt" || fail "the program's target does not build $relative, which is installed"
    done
    [ "$checked" -gt 0 ] || fail "no built file found among the install rules"
    echo "install rules: $checked built files checked against the program's target"
else
    echo "not a Ninja build folder: build dependencies not checked"
fi

# The settings file's reader takes everything after '=' as the value.
awk '/^```ini$/ { ini = 1; next } /^```/ { ini = 0 } ini && /=/ && /[ \t];/ { print NR ": " $0 }' "$readme" \
    >"$out/ini-comments.txt"
[ ! -s "$out/ini-comments.txt" ] || fail "settings examples put a comment after a value: $(cat "$out/ini-comments.txt")"

# Shell examples: the lines that call the program.
awk '/^```sh$/ { sh = 1; next } /^```/ { sh = 0 } sh { print }' "$readme" >"$out/sh-lines.txt"
# A bare product name is neither the installed command nor a path to the build's file.
grep -nE '(^|[^/[:alnum:]])Vornix时间 ' "$out/sh-lines.txt" >"$out/bare.txt"
[ ! -s "$out/bare.txt" ] || fail "examples call Vornix时间, which no PATH holds: $(cat "$out/bare.txt")"

ln -s "$program" "$out/bin/vornix"
mkdir -p "$out/work/build"
ln -s "$program" "$out/work/build/Vornix时间"
export PATH=$out/bin:$PATH VORNIX_HOME=$out/home XDG_RUNTIME_DIR=$out/runtime XDG_CONFIG_HOME=$out/config \
    QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=unix:path=$out/no-bus DBUS_SYSTEM_BUS_ADDRESS=unix:path=$out/no-bus \
    VORNIX_RELEASE_PAGE=http://127.0.0.1:9/
unset DISPLAY WAYLAND_DISPLAY SESSION_MANAGER
ran=0
while IFS= read -r line; do
    case $line in
        "vornix "* | "build/Vornix时间 "*) ;;
        *) continue ;;
    esac
    # A copy on another machine stands for itself.
    line=${line/| ssh host /| }
    ran=$((ran + 1))
    (cd "$out/work" && timeout 30 bash -c "$line") >"$out/example-$ran.out" 2>"$out/example-$ran.err" </dev/null
    code=$?
    [ "$code" = 0 ] || fail "example ended with $code: $line: $(head -3 "$out/example-$ran.err")"
done <"$out/sh-lines.txt"
[ "$ran" -gt 0 ] || fail "no example calls vornix"
echo "ran $ran examples"
exit "$failed"
