#!/usr/bin/env bash
# The cold figure a new machine sees: a fresh clone of this tree's HEAD, no compiler cache, `make test`
# on the given cores, timed by phase (configure, build, tests), with the slowest build steps and tests.
#   perf/cold_build.sh [--cores 0,1] [--jobs 2] [--keep] [--build-only]
# The report goes to standard output and to cold-build-report.txt in the clone's parent folder.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cores=0,1
jobs=2
keep=0
build_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --cores) cores=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --build-only) build_only=1; shift ;;
    *) echo "usage: $0 [--cores LIST] [--jobs N] [--keep] [--build-only]" >&2; exit 2 ;;
  esac
done

work=$(mktemp -d /tmp/tolva-cold.XXXXXX)
[ "$keep" = 1 ] || trap 'rm -rf "$work"' EXIT
git clone -q "$here" "$work/tolva"
cd "$work/tolva"
export CCACHE_DISABLE=1
run() { taskset -c "$cores" "$@"; }
now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", b - a }'; }

t0=$(now)
run make configure JOBS="$jobs" > "$work/configure.log" 2>&1
t1=$(now)
run make build JOBS="$jobs" > "$work/build.log" 2>&1
t2=$(now)
cp build/.ninja_log "$work/cold.ninja_log"
# What a developer waits for after an edit: one source of the browser layer touched, everything rebuilt.
touched=$(ls src/browser/*.cpp | head -1)
touch "$touched"
run cmake --build build -j "$jobs" > "$work/rebuild.log" 2>&1
t2b=$(now)
status=0
if [ "$build_only" = 0 ]; then
  run make test JOBS="$jobs" > "$work/test.log" 2>&1 || status=$?
fi
t3=$(now)

report="$work/cold-build-report.txt"
{
  echo "cold build of $(git rev-parse --short HEAD) on cores $cores, $jobs jobs, no compiler cache"
  echo "configure (and packages): $(seconds "$t0" "$t1") s"
  echo "build:                    $(seconds "$t1" "$t2") s"
  echo "rebuild after touching $touched: $(seconds "$t2" "$t2b") s"
  [ "$build_only" = 1 ] || echo "tests:                    $(seconds "$t2b" "$t3") s (make test exit status $status)"
  echo "total (without the rebuild): $(awk -v a="$t0" -v b="$t3" -v c="$t2" -v d="$t2b" 'BEGIN { printf "%.0f", (b - a) - (d - c) }') s"
  echo
  # .ninja_log: start and end in milliseconds, then the output.
  awk 'NR > 1 { d = ($2 - $1) / 1000; total += d; n++;
                if ($4 ~ /\.o$/) { c += d; nc++ } else if ($4 !~ /\.(gch|mo|json|txt|h)$/) { l += d } }
       END { printf "build steps: %d, %.0f s of one core (%d compile steps %.0f s, links and the rest %.0f s)\n",
             n, total, nc, c, l }' "$work/cold.ninja_log"
  echo "ten slowest build steps (seconds):"
  awk 'NR > 1 { printf "%8.1f  %s\n", ($2 - $1) / 1000, $4 }' "$work/cold.ninja_log" | sort -rn | head -10
  if [ "$build_only" = 0 ]; then
    echo
    echo "ten slowest tests (seconds):"
    grep -E '^ *[0-9]+/[0-9]+ Test +#' "$work/test.log" | sed -E 's/.*Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\2 \1/' |
      sort -rn | head -10 | awk '{ printf "%8.1f  %s\n", $1, $2 }'
    grep -E 'tests passed|tests failed' "$work/test.log" || true
    # Which ones: the clone's folder may be gone when the report is read.
    sed -n '/The following tests FAILED/,$p' "$work/test.log" | grep -E '^[[:space:]]+[0-9]+ - ' || true
  fi
} | tee "$report"
echo "logs and report: $work"
exit "$status"
