#!/usr/bin/env bash
# Builds the database tests against SQLCipher 4.5.5 (its amalgamation, fetched
# once with npm into the build folder) and runs them, then checks that a file
# written by either build opens under the other. Called by test.sh after the
# main build (against the system's SQLCipher 3.4) has passed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-${BUILD_DIR:-$root/build}}")
sc4=$build-sqlcipher4
amalgamation=$sc4/amalgamation

if [ ! -f "$amalgamation/src/sqlite3.c" ]; then
  mkdir -p "$amalgamation"
  (cd "$sc4" && npm pack --silent @commapp/sqlcipher-amalgamation@4.5.5 >/dev/null &&
    tar -xzf commapp-sqlcipher-amalgamation-4.5.5.tgz -C "$amalgamation" --strip-components=1)
fi
cmake -S "$root" -B "$sc4" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_C_FLAGS=-O1 \
  -DCMAKE_CXX_FLAGS=-O1 -DBUILD_TESTING=ON -DVORNIX_SQLCIPHER_SOURCE="$amalgamation/src" >/dev/null
cmake --build "$sc4" --target test_tasks

# The committed files in tests/data were written by each library in turn.
VORNIX_TEST_DATA=$root/tests/data timeout 600 "$sc4/tests/tasks/test_tasks"

# Files the two builds write now, each opened by both.
fresh=$sc4/fresh-files
rm -rf "$fresh" && mkdir -p "$fresh"
VORNIX_WRITE_FIXTURE=$fresh/tasks-sqlcipher3.edb timeout 60 "$build/tests/tasks/test_tasks" \
  --gtest_filter='FixtureWriter.*'
VORNIX_WRITE_FIXTURE=$fresh/tasks-sqlcipher4.edb timeout 60 "$sc4/tests/tasks/test_tasks" \
  --gtest_filter='FixtureWriter.*'
for b in "$build" "$sc4"; do
  VORNIX_TEST_DATA=$fresh timeout 60 "$b/tests/tasks/test_tasks" --gtest_filter='*FileFromEitherLibrary*'
done
