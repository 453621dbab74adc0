#!/usr/bin/env python3
"""Addresses typed with real keys, as a person loads pages: N × (Ctrl+L, the address typed key by key
through XTest, Return), waiting for each page, in tolva and in a plain WebKitGTK window with an address entry
(`build/perf/webkit_floor URL --entry`) run the same way (the same renderers from the environment: under the
test environment GTK draws with cairo and pages do not composite, as tolva runs there). Each round starts each
window afresh, one at a time on the display, taking turns. Prints, with the ratio tolva / plain:
  - Return → loaded: from the Return key sent to the page's load event reaching the server (median);
  - the window process's processor for the N typed addresses, typing included (s).
Run it inside the test environment, on cores of its own:
    taskset -c 4,5 scripts/test-env.sh python3 perf/typed_loads.py [--build build] [--loads 60] [--rounds 3]

Figures of 18 Dec 2026 (cores 6-7 kept for it, the rest of the machine busy, 20 small pages, 1 round): Return →
loaded 33.1 ms against 23.1 (1.43×); the window's processor for 20 typed addresses 3.79 s against 0.99 (3.83×).
Where it goes, from the window's processor at rest in each state (ms a second): the field open and still 46
(18 of it the text cursor's blink, as in the plain window; the rest the breathing glow behind the capsule,
its soft shadow drawn again a dozen times a second), with the offers open 66, after Escape 2.

18 Dec 2026, cores 6-7, the rest of the machine busy, 20 small pages: with the offer rows that lead the list
as before kept across a key (rather than every row built again), 3 rounds: Return → loaded 48.2 ms against
28.1 (1.72×), window processor 4.15 s against 1.38 (3.01×; rounds 4.10, 4.76, 4.15 s); the same binary without
it, one round: 46.4 ms, 4.07 s. No difference above the noise: the rows are not where typing's time goes.

18 Dec 2026, cores 6-7, the rest of the machine busy, 20 small pages, 3 rounds, before → after drawing the
capsule's glow and the drop shadows of the capsule, the card and the offers from images blurred once (the
software renderer blurred and masked them again on every frame that touched them: a glow step 4.2 → 2.0 ms,
a typed key 3.6 → 2.8 ms; so the rows' cost only showed once that was gone), the offer rows given the next
key's offers in place, the veil faded by its colour's strength rather than as a layer, and the completion's
colours set once a key: Return → loaded 30.6 → 30.9 ms (plain 20.0 and 25.9; 1.53× → 1.19×), window
processor 3.67 → 2.37 s (plain 1.03 and 1.30; 3.56× → 1.82×). Typing alone (300 keys into an open field,
8 pages in the history): 4.0 → 1.9–2.6 ms of the window's processor a key, against 0.9 in the plain window.
What is left: the veil's fade in and out (about 8 frames of the whole window each, 4–6 ms a frame in
software), the glow's steps (~1.5 ms, 10 a second) and each key's redraw of the field and the rows.
"""
import argparse
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)

import window_work  # noqa: E402
from window_work import ask, cpu, end, until, tolva_folders  # noqa: E402


def xdotool(*args):
    return subprocess.run(["xdotool", *args], check=True, capture_output=True, text=True).stdout


def focus(pid):
    """Waits for the process's window and gives it the keyboard (no window manager runs here)."""
    def shown():
        try:
            # Searching by pid and by visibility at once finds nothing: each alone, then both.
            visible = set(xdotool("search", "--onlyvisible", "--name", ".*").split())
            found = [w for w in xdotool("search", "--pid", str(pid)).split() if w in visible]
        except subprocess.CalledProcessError:
            return False
        if found:
            xdotool("windowfocus", found[-1])
        return bool(found)
    until(shown, 60, "the window never showed")


class TolvaWindow:
    name = "tolva"

    def __init__(self, program, home, start):
        probe = f"typed{os.getpid()}"
        support = os.path.join(home, "data", f"Tolva ({probe})")
        self.socket = os.path.join(support, "bench.sock")
        env = tolva_folders(home, probe, {"bench": True, "welcomed": True})
        self.log = open(os.path.join(home, "tolva.log"), "wb")
        self.process = subprocess.Popen([program, start], env=env, stdout=self.log, stderr=self.log)
        self.pid = self.process.pid
        until(lambda: os.path.exists(self.socket), 120, "tolva never opened its automation socket")
        rules = os.path.join(support, "Shield", "Rules")
        until(lambda: os.path.isdir(rules) and any(n.startswith("ContentRuleList") for n in os.listdir(rules)), 300,
              "the block list never compiled")
        focus(self.pid)

    def stop(self):
        end(self.process)


class PlainWindow:
    name = "plain"

    def __init__(self, program, home, start):
        self.process = subprocess.Popen([program, start, "--entry"], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.pid = self.process.pid
        focus(self.pid)

    def stop(self):
        self.process.terminate()
        self.process.wait(30)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(os.path.dirname(here), "build"))
    parser.add_argument("--tolva", help="the tolva to measure (default: the build's)")
    parser.add_argument("--loads", type=int, default=60)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--delay", type=int, default=12, help="ms between typed keys")
    parser.add_argument("--kind", default="small", choices=("small", "medium"))
    parser.add_argument("--record", help="a perf.data file: records tolva's window process with `perf record -g`")
    args = parser.parse_args()
    tolva = args.tolva or os.path.join(args.build, "tolva")
    plain = os.path.join(args.build, "perf", "webkit_floor")
    server = window_work.Server()
    threading.Thread(target=server.serve_forever, daemon=True).start()
    host = f"127.0.0.1:{server.server_address[1]}"
    figures = {}
    serial = 0
    recorder = None
    for r in range(args.rounds):
        kinds = [("tolva", TolvaWindow, tolva), ("plain", PlainWindow, plain)]
        for name, make, program in (kinds if r % 2 == 0 else kinds[::-1]):
            with tempfile.TemporaryDirectory() as home:
                window = make(program, home, f"http://{host}/small/start{name}{r}.html")
                try:
                    time.sleep(2)
                    # One address first, so both have a loaded page and warm caches.
                    runs = []
                    for i in range(args.loads + 1):
                        serial += 1
                        run = f"{name}{serial}"
                        xdotool("key", "--clearmodifiers", "ctrl+l")
                        xdotool("type", "--delay", str(args.delay), f"{host}/{args.kind}/{run}.html")
                        if i == 1:
                            before = cpu(window.pid)
                            if args.record and name == "tolva" and not recorder:
                                recorder = subprocess.Popen(["perf", "record", "-F", "999", "-g", "-o", args.record, "-p",
                                                             str(window.pid)], stdout=subprocess.DEVNULL,
                                                            stderr=subprocess.DEVNULL)
                        sent = time.monotonic()
                        xdotool("key", "Return")
                        server.wait(run)
                        if i >= 1:
                            runs.append((time.monotonic() - sent) * 1000)
                    used = cpu(window.pid) - before
                    if recorder and recorder.poll() is None:
                        recorder.send_signal(signal.SIGINT)
                        recorder.wait(60)
                    figures.setdefault((name, "Return → loaded (ms, median)"), []).append(statistics.median(runs))
                    figures.setdefault((name, f"window processor per {args.loads} typed addresses (s)"), []).append(used)
                    print(f"round {r + 1} {name}: {statistics.median(runs):.1f} ms, {used:.2f} s", file=sys.stderr,
                          flush=True)
                finally:
                    window.stop()
    print(f"{'median of the rounds':48} {'tolva':>9} {'plain':>9} {'ratio':>7}")
    for figure in dict.fromkeys(f for _, f in figures):
        t = statistics.median(figures[("tolva", figure)])
        p = statistics.median(figures[("plain", figure)])
        print(f"{figure:48} {t:9.2f} {p:9.2f} {t / p:6.2f}×")


if __name__ == "__main__":
    main()
