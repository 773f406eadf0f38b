#!/bin/bash
# scripts/fuzz.sh MINUTES [TARGET ...]: runs every fuzz target (or those
# named) for MINUTES each, two at a time, starting from the corpus kept in
# fuzz/corpus/ and the generated seeds; then minimizes what they found into
# that corpus (libFuzzer's -merge) and prints, per target, the executions,
# the rate and the corpus size before and after. The test command replays
# the kept corpus, so commit fuzz/corpus/ after a run that found something.
#
# ESEQ_FUZZ_RUNS=N ends a target sooner, after N executions; ESEQ_FUZZ_MAX_LEN
# caps the inputs' length (65536 by default, as the test command's runs).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ESEQ_BUILD_ROOT:-$root/build}
minutes=${1:-}
if ! [[ "$minutes" =~ ^[0-9]+$ ]] || [ "$minutes" -lt 1 ]; then
  echo "usage: scripts/fuzz.sh MINUTES [TARGET ...]" >&2
  exit 2
fi
shift
jobs=${ESEQ_JOBS:-2}
runs=${ESEQ_FUZZ_RUNS:--1}
max_len=${ESEQ_FUZZ_MAX_LEN:-65536}

"$root/scripts/setup.sh" || exit 1
CC=clang CXX=clang++ cmake -S "$root" -B "$build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DESEQ_FUZZ=ON -DESEQ_WERROR=ON >/dev/null &&
  cmake --build "$build/fuzz" -j"$jobs" >/dev/null || exit 1
cmake -S "$root" -B "$build/gen" -G Ninja -DCMAKE_BUILD_TYPE=Release -DESEQ_TESTS=OFF >/dev/null &&
  cmake --build "$build/gen" --target eseq-gen >/dev/null || exit 1

# A folder of its own, so that two campaigns can run side by side.
work=$build/fuzz-campaign-$$
rm -rf "$work" && mkdir -p "$work/seeds"
"$build/gen/tools/gen/eseq-gen" "$work/seeds" >/dev/null || exit 1

mapfile -t targets < <(find "$build/fuzz" -maxdepth 3 -type f -name 'fuzz_*' -perm -u+x | sort)
if [ $# -gt 0 ]; then
  wanted=" $* "
  chosen=()
  for t in "${targets[@]}"; do
    [[ "$wanted" == *" $(basename "$t") "* ]] && chosen+=("$t")
  done
  targets=("${chosen[@]}")
fi

# One target: fuzz, then merge into a fresh minimized corpus and keep it.
campaign() {
  local target=$1 name
  name=$(basename "$target")
  local kept=$root/fuzz/corpus/$name.txt dir=$work/$name
  mkdir -p "$dir/run" "$dir/min"
  local before
  before=$(python3 "$root/scripts/corpus.py" unpack "$kept" "$dir/run")
  cp -n "$work/seeds"/* "$dir/run"/ 2>/dev/null
  "$target" -max_total_time=$((minutes * 60)) -runs="$runs" -max_len="$max_len" \
    -print_final_stats=1 "$dir/run" >"$dir/fuzz.log" 2>&1
  local rc=$?
  "$target" -merge=1 -max_len="$max_len" "$dir/min" "$dir/run" >"$dir/merge.log" 2>&1 || rc=1
  local after execs rate
  after=$(python3 "$root/scripts/corpus.py" pack "$dir/min" "$kept")
  execs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$dir/fuzz.log" | grep -oE '[0-9]+$')
  rate=$(grep -oE 'stat::average_exec_per_sec: *[0-9]+' "$dir/fuzz.log" | grep -oE '[0-9]+$')
  printf '%-22s %12s execs %8s/s  corpus %5s -> %5s inputs, %s bytes%s\n' "$name" "${execs:-?}" \
    "${rate:-?}" "$before" "$after" "$(stat -c %s "$kept")" "$([ $rc -eq 0 ] || echo "  FAILED: see $dir/fuzz.log")"
  return $rc
}

status=0
running=0
for t in "${targets[@]}"; do
  campaign "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
