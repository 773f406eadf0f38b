#!/bin/bash
# Every test: the native build under AddressSanitizer and UBSan, a short run
# of each fuzz target, the benchmarks once, and the Windows build with its
# tests under Wine in a virtual display. Run from anywhere, as root.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ESEQ_BUILD_ROOT:-$root/build}
export ESEQ_BUILD_ROOT=$build
fuzz_seconds=${ESEQ_FUZZ_SECONDS:-15}
jobs=${ESEQ_JOBS:-2}

"$root/scripts/setup.sh" || exit 1

passed=0
failed=0
status=0

# Runs ctest and adds its counts to the totals.
run_ctest() {
  local log
  log=$(mktemp)
  "$@" 2>&1 | tee "$log"
  local line
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ -z "$line" ]; then
    echo "test: no test summary from: $*"
    failed=$((failed + 1))
    status=1
  else
    local f total
    f=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
    passed=$((passed + total - f))
    failed=$((failed + f))
    [ "$f" -eq 0 ] || status=1
  fi
  rm -f "$log"
}

step() { printf '\n==== %s\n' "$*"; }

step "source format (clang-format)"
if "$root/scripts/check-format.sh"; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  status=1
fi

step "native build (g++, AddressSanitizer, UndefinedBehaviorSanitizer)"
cmake -S "$root" -B "$build/native" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DESEQ_SANITIZE=ON -DESEQ_WERROR=ON >/dev/null &&
  cmake --build "$build/native" -j"$jobs" || exit 1
step "native tests"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_ctest ctest --test-dir "$build/native" --output-on-failure -j"$jobs"

step "fuzz targets (clang, libFuzzer, ASan, UBSan), ${fuzz_seconds}s each"
CC=clang CXX=clang++ cmake -S "$root" -B "$build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DESEQ_FUZZ=ON -DESEQ_WERROR=ON >/dev/null &&
  cmake --build "$build/fuzz" -j"$jobs" || exit 1
seeds="$build/fuzz/seeds"
rm -rf "$seeds" && mkdir -p "$seeds"
"$build/native/tools/gen/eseq-gen" "$seeds" >/dev/null || exit 1
while IFS= read -r target; do
  corpus="$build/fuzz/corpus/$(basename "$target")"
  mkdir -p "$corpus"
  cp -n "$seeds"/* "$corpus"/ 2>/dev/null
  # The kept corpus (scripts/fuzz.sh) too: libFuzzer runs every input of
  # its corpus once before it mutates, so this replays them all.
  python3 "$root/scripts/corpus.py" unpack "$root/fuzz/corpus/$(basename "$target").txt" \
    "$corpus" >/dev/null || exit 1
  echo "-- $(basename "$target")"
  if "$target" -max_total_time="$fuzz_seconds" -max_len=65536 -print_final_stats=1 \
      "$corpus" 2>"$build/fuzz/$(basename "$target").log"; then
    grep -E 'stat::number_of_executed_units' "$build/fuzz/$(basename "$target").log"
    passed=$((passed + 1))
  else
    tail -n 40 "$build/fuzz/$(basename "$target").log"
    failed=$((failed + 1))
    status=1
  fi
done < <(find "$build/fuzz" -maxdepth 3 -type f -name 'fuzz_*' -perm -u+x | sort)

step "benchmarks (Release, one short pass each)"
cmake -S "$root" -B "$build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DESEQ_BENCH=ON -DESEQ_TESTS=OFF >/dev/null &&
  cmake --build "$build/bench" -j"$jobs" || exit 1
while IFS= read -r target; do
  if "$target" --benchmark_min_time=0.01 >/dev/null 2>"$build/bench/$(basename "$target").log"; then
    echo "-- $(basename "$target") ran"
    passed=$((passed + 1))
  else
    echo "-- $(basename "$target") FAILED"
    cat "$build/bench/$(basename "$target").log"
    failed=$((failed + 1))
    status=1
  fi
done < <(find "$build/bench" -maxdepth 3 -type f -name 'bench_*' -perm -u+x | sort)

step "windows build (MinGW-w64) and its tests under Wine"
cmake -S "$root" -B "$build/win" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DESEQ_WERROR=ON >/dev/null &&
  cmake --build "$build/win" -j"$jobs" || exit 1
run_ctest "$root/scripts/with-display.sh" ctest --test-dir "$build/win" --output-on-failure

printf '\n'
echo "tests: $passed passed, $failed failed"
exit $status
