#!/usr/bin/env python3
"""What a loaded page costs once nothing happens, and what loads leave behind, in tolva and in a bare
WebKitGTK window (`build/perf/webkit_floor`) in the same run:
  - rest: one small page loaded, then the whole process tree's processor time from 30 to 40 s after the
    load (every process under the browser: window, network and web processes, sandbox helpers), each
    process's share beside it;
  - growth: one tab loads N pages of one site in turn (each a different page, waiting for each; small ones, or with --medium pages of
    50 kB with five scripts and twenty images), and the
    page's web process's anonymous and private memory after the first load and after the last.
Run it inside the test environment, on cores of its own:
    taskset -c 4,5 scripts/test-env.sh python3 perf/page_rest.py [--build build] [--loads 180] [--rounds 3]

Figures (cores 6-7 kept for the run, the rest of the machine busy with builds, the test environment):
  rest, whole tree, ms of processor per 10 s, 30-40 s after the load: tolva 70 → 10 (web process 60 → 0,
    window 10 → 10) once the engine's own memory look went from every 3 s to its half-minute default (each
    look reads the process's whole memory map; the program's own watch, four reads of a small status file a
    second, still stops a runaway page as fast); the bare window 0.
  growth, one tab, small pages: tolva +6.5 MB anonymous over 180 loads and +9.7 over 600, the bare window
    +0.4 and +9.2 (both level off: the engine's caches, not a leak of the program's); medium pages, 180 loads:
    tolva +14.5, the bare window +22.3.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)

import window_work  # noqa: E402
from scale import family  # noqa: E402
from window_work import ask, end, until  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")


def ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        line = f.read()
    fields = line[line.rfind(")") + 2:].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def tree_ticks(root):
    pids, table = family(root)
    out = {}
    for pid in pids:
        try:
            out[pid] = (table.get(pid, (0, "?"))[1], ticks(pid))
        except (OSError, ValueError, IndexError):
            continue
    return out


def rest_figure(root, after, span):
    """ms of processor the tree under root used from `after` to `after + span` seconds from now."""
    time.sleep(after)
    a = tree_ticks(root)
    time.sleep(span)
    b = tree_ticks(root)
    per = {}
    for pid, (name, t) in b.items():
        used = (t - a.get(pid, (name, t))[1]) * 1000 / TICK
        per[name] = per.get(name, 0) + used
    return sum(per.values()), per


class TolvaRun(window_work.Tolva):
    """window_work's tolva, told to wait for each page it goes to."""

    def load(self, url, title):
        """Goes and waits for the page's own title with the load over."""
        ask(self.socket, {"do": "go", "id": self.tab, "url": url})

        def loaded():
            tab = ((ask(self.socket, {"do": "tabs"}, 30) or {}).get("tabs") or [{}])[0]
            return tab.get("title") == title and tab.get("loading") is False
        until(loaded, 60, f"tolva never loaded {url}")

    def stop(self):
        end(self.process)


class BareRun:
    """The bare window shows its first address, then loads each address written to its standard input and
    prints "finished" when each has loaded (`webkit_floor URL --lines`)."""
    name = "bare"

    def __init__(self, program, home, first):
        self.process = subprocess.Popen([program, first, "--lines"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.pid = self.process.pid
        self.finished()

    def finished(self):
        while True:
            line = self.process.stdout.readline()
            if not line:
                raise RuntimeError("the bare window ended")
            if line.startswith("finished"):
                return

    def load(self, url, title):
        self.process.stdin.write(url + "\n")
        self.process.stdin.flush()
        self.finished()

    def stop(self):
        self.process.stdin.close()
        self.process.terminate()
        self.process.wait(30)


def page_process(root):
    """The newest web process under root: the one the tab's page lives in."""
    pids, table = family(root)
    web = [p for p in pids if table.get(p, (0, ""))[1].startswith("WebKitWebProces")]
    return max(web) if web else None


def memory(pid):
    figures = window_work.memory_of(pid)
    return figures.get("Anonymous", 0), figures.get("Private_Dirty", 0)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(os.path.dirname(here), "build"))
    parser.add_argument("--tolva", help="the tolva to measure (default: the build's)")
    parser.add_argument("--loads", type=int, default=180)
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--cases", default="rest,growth")
    parser.add_argument("--medium", action="store_true", help="grow with medium pages (scripts, images) instead of small ones")
    args = parser.parse_args()
    tolva = args.tolva or os.path.join(args.build, "tolva")
    floor = os.path.join(args.build, "perf", "webkit_floor")
    server = window_work.Server()
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}"
    kind_of_page = "medium" if args.medium else "small"
    cases = args.cases.split(",")
    for round_ in range(args.rounds):
        for kind, program in (("tolva", tolva), ("bare", floor)):
            with tempfile.TemporaryDirectory() as home:
                if kind == "tolva":
                    run = TolvaRun(program, home, f"{base}/small/start.html")
                    run.load(f"{base}/small/first.html", "Small first")
                else:
                    run = BareRun(program, home, f"{base}/small/first.html")
                try:
                    if "rest" in cases:
                        total, per = rest_figure(run.pid, 30, 10)
                        parts = ", ".join(f"{n} {ms:.0f}" for n, ms in sorted(per.items(), key=lambda x: -x[1]) if ms)
                        print(f"round {round_ + 1} {kind:5} rest 30-40 s: {total:6.0f} ms per 10 s ({parts})", flush=True)
                    if "growth" in cases:
                        pid = page_process(run.pid)
                        first = memory(pid)
                        for i in range(args.loads):
                            run.load(f"{base}/{kind_of_page}/g{i}.html", f"{kind_of_page.title()} g{i}")
                        time.sleep(3)
                        pid_after = page_process(run.pid)
                        last = memory(pid_after)
                        same = "" if pid_after == pid else " (another process)"
                        print(f"round {round_ + 1} {kind:5} growth over {args.loads} loads: anonymous "
                              f"{first[0]:.1f} → {last[0]:.1f} MB (+{last[0] - first[0]:.1f}), private "
                              f"{first[1]:.1f} → {last[1]:.1f} MB (+{last[1] - first[1]:.1f}){same}", flush=True)
                finally:
                    run.stop()


if __name__ == "__main__":
    main()
