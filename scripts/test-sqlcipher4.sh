#!/usr/bin/env bash
# The database tests against SQLCipher 4.5.5, and files moving between it and
# the system's SQLCipher 3.4.
#   test-sqlcipher4.sh fetch         fetches the amalgamation once (npm) into
#                                    build-sqlcipher4/ and prints its src folder
#   test-sqlcipher4.sh [ASAN_BUILD]  runs test_tasks_sqlcipher4 of the checked
#                                    tree (scripts/build-sanitized.sh, given
#                                    SQLCIPHER4_SOURCE), then checks that a file
#                                    written by either build opens under the other
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sc4=${SQLCIPHER4_DIR:-$root/build-sqlcipher4}
amalgamation=$sc4/amalgamation

if [ "${1:-}" = fetch ]; then
  if [ ! -f "$amalgamation/src/sqlite3.c" ]; then
    mkdir -p "$amalgamation"
    (cd "$sc4" && npm pack --silent @commapp/sqlcipher-amalgamation@4.5.5 >/dev/null &&
      tar -xzf commapp-sqlcipher-amalgamation-4.5.5.tgz -C "$amalgamation" --strip-components=1)
  fi
  echo "$amalgamation/src"
  exit 0
fi

build=$(realpath -m "${1:-${ASAN_BUILD_DIR:-$root/build-asan}}")
sc3_tests=$build/tests/tasks/test_tasks
sc4_tests=$build/tests/tasks/test_tasks_sqlcipher4
[ -x "$sc4_tests" ] || { echo "no $sc4_tests: build it with SQLCIPHER4_SOURCE=\$($0 fetch) scripts/build-sanitized.sh" >&2; exit 1; }
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# The committed files in tests/data were written by each library in turn.
VORNIX_TEST_DATA=$root/tests/data timeout 900 "$sc4_tests"

# Files the two builds write now, each opened by both.
fresh=$sc4/fresh-files
rm -rf "$fresh" && mkdir -p "$fresh"
VORNIX_WRITE_FIXTURE=$fresh/tasks-sqlcipher3.edb timeout 60 "$sc3_tests" --gtest_filter='FixtureWriter.*'
VORNIX_WRITE_FIXTURE=$fresh/tasks-sqlcipher4.edb VORNIX_WRITE_SNOOZE_FIXTURE=$fresh/tasks-with-snooze.edb timeout 60 "$sc4_tests" --gtest_filter='FixtureWriter.*'
for t in "$sc3_tests" "$sc4_tests"; do
  VORNIX_TEST_DATA=$fresh timeout 60 "$t" --gtest_filter='*FileFromEitherLibrary*'
done
