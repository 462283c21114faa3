#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time on a copy of
# its seed corpus. Usage: fuzz/run.sh [SECONDS_PER_TARGET] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-30}
build=${2:-build-fuzz}
if [ ! -f "$build/build.ninja" ]; then
  CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORP_FUZZ=ON
fi
cmake --build "$build"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for target in elements element_reader station map ask keys keyscript session modes link update; do
  mkdir -p "$work/$target"
  cp fuzz/corpus/$target/* "$work/$target/"
  if "$build/fuzz_$target" -max_total_time="$secs" -max_len=4096 -timeout=20 \
       -artifact_prefix="$work/" "$work/$target" > "$work/$target.log" 2>&1; then
    echo "fuzz_$target: $(grep -E '^Done' "$work/$target.log" | tail -1)"
  else
    echo "fuzz_$target: FAILED"
    tail -40 "$work/$target.log"
    status=1
  fi
done
exit $status
