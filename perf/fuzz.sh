#!/usr/bin/env bash
# Runs every libFuzzer program of the fuzz build (`make fuzz`) for the given seconds each, from its seed
# corpus, FUZZ_PARALLEL (2) at a time at low priority, and reports executions and findings per target.
#   perf/fuzz.sh [seconds] [target...]
# Findings (crash-*, leak-*, timeout-*, oom-* files) land in build-fuzz/findings/<target>/; new inputs
# libFuzzer finds go to build-fuzz/grown/<target>/ (the seed corpus in the tree is never written).
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
build=${FUZZ_BUILD:-build-fuzz}
if [ ! -d "$build/fuzz" ]; then
  echo "no fuzz build: run 'make fuzz' first" >&2
  exit 2
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for program in "$build"/fuzz/fuzz-*; do targets+=("$(basename "$program" | sed 's/^fuzz-//')"); done
fi
run_one() {
  local name=$1 out="$build/findings/$1" grown="$build/grown/$1"
  mkdir -p "$out" "$grown"
  # -rss_limit_mb: a parser that balloons on small input is a finding too.
  nice -n 19 "$build/fuzz/fuzz-$name" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -max_len=65536 -artifact_prefix="$out/" -print_final_stats=1 "$grown" "fuzz/corpus/$name" \
    >"$build/findings/$name.log" 2>&1
}
running=0
for name in "${targets[@]}"; do
  run_one "$name" &
  running=$((running + 1))
  if [ $running -ge "${FUZZ_PARALLEL:-2}" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait
printf '%-16s %14s %10s %9s\n' target executions exec/s findings
status=0
for name in "${targets[@]}"; do
  log="$build/findings/$name.log"
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  found=$(find "$build/findings/$name" -type f | wc -l)
  [ "$found" -gt 0 ] && status=1
  printf '%-16s %14s %10s %9s\n' "$name" "${runs:-?}" "${rate:-?}" "$found"
done
exit $status
