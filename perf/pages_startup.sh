#!/usr/bin/env bash
# Process start → first page finished, for our start-up path and for the plain WebKitGTK floor, and the
# web processes' memory with 1, 10 and 50 restored tabs. Run inside the test environment:
#   scripts/test-env.sh perf/pages_startup.sh [build-dir] [runs]
set -euo pipefail
build=${1:-build}
runs=${2:-5}
here=$(mktemp -d)
trap 'kill $server 2>/dev/null || true; rm -rf "$here"' EXIT
printf '<title>Bench</title><p>%s</p>' "$(head -c 20000 /dev/zero | tr '\0' 'x')" > "$here/index.html"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$here" >/dev/null 2>&1 &
server=$!
url="http://127.0.0.1:$port/index.html"
for _ in $(seq 50); do curl -sf "$url" >/dev/null && break; sleep 0.1; done

# Each run gets fresh data folders, so no run starts from another's caches.
fresh() {
  local d
  d=$(mktemp -d "$here/run.XXXXXX")
  mkdir -p "$d"/{data,config,cache}
  echo "$d"
}
measure() {  # prints milliseconds from exec to the "finished" line
  local d start end
  d=$(fresh)
  start=$(python3 -c 'import time; print(int(time.monotonic()*1e6))')
  end=$(XDG_DATA_HOME="$d/data" XDG_CONFIG_HOME="$d/config" XDG_CACHE_HOME="$d/cache" "$@" 2>/dev/null | awk '/^finished/ {print $2}')
  echo $(( (end - start) / 1000 ))
}
summary() {  # name, values…
  local name=$1; shift
  printf '%-28s' "$name"
  printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {printf "median %d ms  min %d ms  max %d ms  (n=%d)\n", v[int((NR+1)/2)], v[1], v[NR], NR}'
}

floor=() tolva=()
for _ in $(seq "$runs"); do
  floor+=("$(measure "$build/perf/webkit_floor" "$url")")
  tolva+=("$(measure "$build/perf/pages_startup" "$url")")
done
summary "webkit floor" "${floor[@]}"
summary "tolva start-up path" "${tolva[@]}"

for n in ${TABS:-1 10 50}; do
  d=$(fresh)
  kb=$(XDG_DATA_HOME="$d/data" XDG_CONFIG_HOME="$d/config" XDG_CACHE_HOME="$d/cache" \
       "$build/perf/pages_startup" "$url" --tabs "$n" --memory 2>/dev/null | awk '/^webprocess_pss_kb/ {print $2}')
  printf 'web-process memory, %2d restored tabs: %s kB (Pss)\n' "$n" "$kb"
done
