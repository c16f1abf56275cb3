#!/usr/bin/env bash
# Builds the libFuzzer targets in the checked tree, build-asan/ (clang,
# AddressSanitizer, UndefinedBehaviorSanitizer; the unit tests are built there
# too, from the same objects), and runs each for a while, starting from its
# committed seeds. Fails on any finding; the input that shows it is left in
# build-asan/findings/.
#   fuzz/run.sh [seconds per target, default 30] [target names...]
# FUZZ_JOBS targets run at once (default 2); FUZZ_BUILD_DIR moves the build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-${ASAN_BUILD_DIR:-$root/build-asan}}
seconds=${1:-30}
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=()
  for seeds in "$root"/fuzz/corpus/*/; do
    targets+=("$(basename "$seeds")")
  done
fi

ASAN_BUILD_DIR=$build "$root/scripts/build-sanitized.sh" --target "${targets[@]/#/fuzz_}"

mkdir -p "$build/findings" "$build/logs"
run_one() {
  local name=$1 work="$build/corpus/$1" dict=()
  mkdir -p "$work"
  [ -f "$root/fuzz/$name.dict" ] && dict=(-dict="$root/fuzz/$name.dict")
  # New inputs go to the work folder; the committed seeds stay as they are.
  "$build/fuzz/fuzz_$name" "$work" "$root/fuzz/corpus/$name" "${dict[@]}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$name-" >"$build/logs/$name.log" 2>&1
}

jobs=${FUZZ_JOBS:-2}
declare -A pids=()
failed=()
wait_one() {
  local name
  for name in "${!pids[@]}"; do
    if ! kill -0 "${pids[$name]}" 2>/dev/null; then
      if ! wait "${pids[$name]}"; then failed+=("$name"); fi
      local execs
      execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$name.log")
      echo "fuzz_$name: ${execs:-?} runs in ${seconds} s"
      unset "pids[$name]"
      return
    fi
  done
  sleep 1
}
for name in "${targets[@]}"; do
  while ((${#pids[@]} >= jobs)); do wait_one; done
  run_one "$name" &
  pids[$name]=$!
done
while ((${#pids[@]} > 0)); do wait_one; done

if ((${#failed[@]})); then
  for name in "${failed[@]}"; do
    echo "=== fuzz_$name found a fault (log: $build/logs/$name.log)"
    grep -E "ERROR:|runtime error|property failed|Test unit written" "$build/logs/$name.log" | head -20 || true
  done
  exit 1
fi
echo "fuzz: ${#targets[@]} targets, no findings"
