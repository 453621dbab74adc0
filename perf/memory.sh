#!/usr/bin/env bash
# The UI process's memory (Pss, from smaps_rollup) after start: tolva with one blank tab and with one loaded
# local page, first start (fresh folders) and warm (the same folders again), against a bare WebKitGTK
# window showing the same. Run inside the test environment, so both run the same way (same display,
# software GL):
#   scripts/test-env.sh perf/memory.sh [build-dir]
# Start-up work goes on well after the page shows (more so on a loaded machine): each figure is taken once
# the Pss has held within 2% for 5 s, so what is compared is the settled process, not a moment of it.
# Pss shares a library's pages among the processes that map them. The bare window's blank page starts a
# web process that shares the GL driver and WebKit with the window; Tolva's blank tab starts none, so its
# blank figure carries those pages alone. With a page loaded both have one web process: that is the
# like-for-like figure. Rss (every mapped page counted whole) is printed beside it for the blank case.
# On a machine where other WebKit programs run, Pss moves with whatever else maps the same libraries (a
# warm page read 90 MB in one run and 119 in the next with the same Rss, 196): compare Rss there. Figures
# of 17 Dec 2026 with a page, Rss: bare window 146 MB, tolva 196 before and after; the program's own
# mapped pages fell from 7.7 MB to 3.7 once it stopped exporting its symbols. With the toolbar's icons drawn
# at build time (no SVG renderer or XML parser in the program), same machine, load 40, taskset -c 6,7, the
# bare window in the same run: page Pss bare 56 MB → tolva first start 83 → 73, warm 86 → 67; page Rss 195 →
# 187. A second pair at load 16: Pss bare 40 / 45 MB, tolva first start 64 → 66, warm 63 → 78 (Pss moving
# with the machine, as said above); Rss 195 → 188 against the bare window's 146. What is left above it: JavaScriptCore's pages (12 MB against 6.6: the values pages'
# scripts hand to the program are read in a JavaScript context of the UI process), the binary (7 MB), gtkmm
# (4.6 MB) and libcrypto (3.4 MB, OpenSSL is linked for passkeys, signatures and packages).
set -euo pipefail
build=$(realpath "${1:-build}")
here=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$here"' EXIT
printf '<title>Bench</title><h1>Memory</h1><p>%s</p>' "$(head -c 20000 /dev/zero | tr '\0' 'x')" > "$here/index.html"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$here" >/dev/null 2>&1 &
pids+=($!)
url="http://127.0.0.1:$port/index.html"
for _ in $(seq 50); do curl -sf "$url" >/dev/null && break; sleep 0.1; done

pss() { awk '/^Pss:/ {print $2}' "/proc/$1/smaps_rollup"; }
rss() { awk '/^Rss:/ {print $2}' "/proc/$1/smaps_rollup"; }
tree() {  # pid: the Pss in kB of the process and every process under it (web, network)
  local total=0 p
  for p in $(ps -e -o pid=,ppid= | awk -v root="$1" '
      { parent[$1] = $2 } END { for (p in parent) { q = p; while (q && q != root) q = parent[q]; if (q == root) print p } }'); do
    total=$((total + $(pss "$p" 2>/dev/null || echo 0)))
  done
  echo "$total"
}
settled() {  # pid: prints its Pss in kB once steady (or after 180 s)
  local last now steady=0 end=$((SECONDS + 180))
  last=$(pss "$1")
  while [ $steady -lt 5 ] && [ $SECONDS -lt $end ]; do
    sleep 1
    now=$(pss "$1")
    if [ $(( (now > last ? now - last : last - now) * 50 )) -le "$last" ]; then steady=$((steady + 1)); else steady=0; fi
    last=$now
  done
  echo "$last $(rss "$1") $(tree "$1")"
}
mb() { echo $(( $1 / 1024 )); }
until_true() {  # seconds, command…: polls the command until it succeeds
  local end=$((SECONDS + $1)); shift
  until "$@"; do
    [ $SECONDS -lt $end ] || { echo "timed out: $*" >&2; return 1; }
    sleep 0.1
  done
}

# A bare WebKitGTK window on the page; prints its Pss in kB once loaded and settled.
bare() {
  local out=$here/bare.out pid kb
  "$build/perf/webkit_floor" "$1" --hold > "$out" 2>/dev/null &
  pid=$!
  until_true 60 grep -q '^finished' "$out"
  kb=$(settled "$pid" | tr ' ' ,)
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo "$kb"
}

# Tolva in folders of its own with the automation on.
ask() {  # socket, JSON request: prints the reply
  python3 - "$1" "$2" <<'PY'
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
s.sendall(sys.argv[2].encode() + b"\n")
got = b""
while not got.endswith(b"\n"):
    chunk = s.recv(65536)
    if not chunk: break
    got += chunk
print(got.decode().strip())
PY
}
tolva_home() {
  local d=$here/$1
  mkdir -p "$d"/{data,config/Tolva,cache}
  echo '{"bench": true}' > "$d/config/Tolva/app.tolva.browser.test.memory$1.json"
  echo "$d"
}
# Starts tolva in the given home; prints "<blank kB> <page kB>".
tolva() {
  local name=$1 d=$here/$1 sock pid blank page id
  sock="$d/data/Tolva (memory$name)/bench.sock"
  rm -f "$sock"
  XDG_DATA_HOME="$d/data" XDG_CONFIG_HOME="$d/config" XDG_CACHE_HOME="$d/cache" TOLVA_PROBE="memory$name" \
    "$build/tolva" >/dev/null 2>&1 &
  pid=$!
  until_true 60 test -S "$sock"
  first_tab() { id=$(ask "$sock" '{"do":"tabs"}' | python3 -c 'import json,sys; print(json.load(sys.stdin)["tabs"][0]["id"])' 2>/dev/null); }
  until_true 60 first_tab
  blank=$(settled "$pid" | tr ' ' ,)
  ask "$sock" "{\"do\":\"go\",\"id\":\"$id\",\"url\":\"$url\"}" >/dev/null
  ask "$sock" "{\"do\":\"wait\",\"id\":\"$id\",\"seconds\":60}" >/dev/null
  page=$(settled "$pid" | tr ' ' ,)
  # The first start leaves the compiled block list behind for the warm one (unless it never finishes).
  until_true 300 sh -c "ls \"$d/data/Tolva (memory$name)/Shield/Rules\" | grep -q ." || true
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo "$blank $page"
}

# Software GL (llvmpipe) compiles its shaders into a cache on first use and keeps tens of MB of compiler
# heap after it: every run shares one cache, warmed before measuring by a bare window and by Tolva in
# throwaway folders, so a first start measures Tolva's first start (fresh folders) and not the GL driver's.
export MESA_SHADER_CACHE_DIR=$here/mesa
bare about:blank >/dev/null
tolva_home warmup >/dev/null
tolva warmup >/dev/null
bare_blank=$(bare about:blank)
bare_page=$(bare "$url")
tolva_home memory >/dev/null
read -r first_blank first_page < <(tolva memory)
read -r warm_blank warm_page < <(tolva memory)
field() { echo "$1" | cut -d, -f"$2"; }  # "pss,rss,tree", 1…3
show() {  # label, the figures after start, the figures with the page
  printf '%-26s %6d MB (Rss %4d, all %4d)   %6d MB (Rss %4d, all %4d)\n' "$1" \
    "$(mb "$(field "$2" 1)")" "$(mb "$(field "$2" 2)")" "$(mb "$(field "$2" 3)")" \
    "$(mb "$(field "$3" 1)")" "$(mb "$(field "$3" 2)")" "$(mb "$(field "$3" 3)")"
}
ratio() {  # label, tolva kB, bare kB
  awk -v l="$1" -v t="$2" -v b="$3" 'BEGIN {printf "%-46s %.2f×\n", l ":", t / b}'
}
# After start: a blank tab on the first start, the restored page on the warm one.
# "all": the Pss of the UI process and every process it started (on a first start that includes the block
# list's compiler while it runs).
printf '%-26s %29s   %29s\n' "UI process Pss" "after start" "page"
show "bare WebKitGTK window" "$bare_blank" "$bare_page"
show "tolva, first start" "$first_blank" "$first_page"
show "tolva, warm" "$warm_blank" "$warm_page"
ratio "page, warm / bare window (Pss)" "$(field "$warm_page" 1)" "$(field "$bare_page" 1)"
ratio "page, first start / bare window (Pss)" "$(field "$first_page" 1)" "$(field "$bare_page" 1)"
ratio "blank tab, first start / bare window (Pss)" "$(field "$first_blank" 1)" "$(field "$bare_blank" 1)"
ratio "blank tab, first start / bare window (Rss)" "$(field "$first_blank" 2)" "$(field "$bare_blank" 2)"
