#!/usr/bin/env python3
"""What the busy ring costs: the UI process's CPU while a tab loads (its ring turning in the tab list) against
the same window at rest, over the same time. The page never finishes: the server sends its head and holds the
rest back, so the ring turns for as long as the measure lasts. Reported per 10 s of wall time: the CPU of
the whole UI process and of its main thread, and the frames the window drew (the automation's frame count);
the difference between turning and resting is the ring's cost. Several tolvas may be compared in one run
(--tolva A --tolva B), taking turns round by round so the machine's other work weighs on each alike.
Run it inside the test environment (one display, no portal, private folders):
    scripts/test-env.sh python3 perf/ring_cost.py [--tolva build/tolva] [--rounds 5] [--seconds 10]
Figures of 18 Dec 2026 (a machine loaded to about 30 by other builds and tests, cairo renderer under Xvfb,
3 rounds of 8 s, medians), the ring turning once a second in twelve steps → turning smoothly every 0.85 s:
at rest both 0.012 s of the main thread per 10 s and 1 frame; turning, the main thread 0.16 → 0.43 s per 10 s
(1.6 % → 4.3 % of one core), 594 → 599 frames. The window drew a frame at every tick of its clock already
(the old ring's clock asked for each one), so the smooth ring adds the redrawing of one small square at
each of them: under 3 % of one core while a page loads, and nothing once it has.
"""
import argparse
import http.server
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import automation_socket
from window_work import cpu, first_tab, tolva_folders, until

HOLD = threading.Event()


class Pages(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True

    def do_GET(self):
        if self.path.startswith("/slow"):
            # The head and a first line now, the rest never: the tab stays loading until the browser leaves.
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"<!doctype html><title>Slow</title><p>coming")
            self.wfile.flush()
            HOLD.wait(600)
            return
        body = b"<!doctype html><title>Rest</title><p>at rest"
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


def ask(socket, request, timeout=60.0):
    return automation_socket.ask(socket, request, timeout)


class Tolva:
    def __init__(self, program, home, index):
        probe = f"ring{os.getpid()}x{index}"
        self.name = program
        self.support = os.path.join(home, "data", f"Tolva ({probe})")
        self.socket = os.path.join(self.support, "bench.sock")
        env = tolva_folders(home, probe, {"bench": True, "welcomed": True})
        self.log = open(os.path.join(home, f"tolva{index}.log"), "wb")
        self.process = subprocess.Popen([program], env=env, stdout=self.log, stderr=self.log)
        self.pid = self.process.pid
        self.tab = first_tab(self.socket)

    def go(self, url):
        ask(self.socket, {"do": "go", "id": self.tab, "url": url})

    def state(self):
        return ask(self.socket, {"do": "probe"}) or {}

    def loading(self):
        for tab in (ask(self.socket, {"do": "tabs"}) or {}).get("tabs") or []:
            if tab.get("id") == self.tab:
                return bool(tab.get("loading"))
        return False

    def measure(self, seconds):
        """CPU (process, main thread) and frames drawn over `seconds`, scaled to 10 s."""
        frames0 = self.state().get("frames", 0)
        all0, main0, t0 = cpu(self.pid), cpu(self.pid, self.pid), time.monotonic()
        time.sleep(seconds)
        all1, main1, t1 = cpu(self.pid), cpu(self.pid, self.pid), time.monotonic()
        frames1 = self.state().get("frames", 0)
        scale = 10 / (t1 - t0)
        return (all1 - all0) * scale, (main1 - main0) * scale, (frames1 - frames0) * scale

    def stop(self):
        self.process.terminate()
        self.process.wait(30)


def main():
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tolva", action="append", help="a tolva to measure (default: this build's); repeatable")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=10)
    args = parser.parse_args()
    programs = args.tolva or [os.path.join(here, "build", "tolva")]
    server = Server(("127.0.0.1", 0), Pages)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}"
    home = tempfile.mkdtemp(prefix="ring-cost-")
    figures = {}
    tolvas = []
    try:
        for i, program in enumerate(programs):
            tolvas.append(Tolva(program, home, i))
        for r in range(args.rounds):
            order = tolvas if r % 2 == 0 else tolvas[::-1]
            for t in order:
                # At rest: a finished page, nothing turning.
                t.go(f"{base}/rest{r}")
                until(lambda: not t.loading(), 60, "the resting page never finished")
                time.sleep(2)
                figures.setdefault((t.name, "rest"), []).append(t.measure(args.seconds))
                # Turning: a page that never finishes.
                t.go(f"{base}/slow{r}")
                until(t.loading, 60, "the slow page never started")
                time.sleep(1)
                figures.setdefault((t.name, "turning"), []).append(t.measure(args.seconds))
            print(f"round {r + 1} of {args.rounds} done", file=sys.stderr)
    finally:
        HOLD.set()
        for t in tolvas:
            try:
                t.stop()
            except Exception:
                t.process.kill()
        server.shutdown()
        shutil.rmtree(home, ignore_errors=True)
    print(f"{'per 10 s, median of the rounds':44} {'CPU s':>8} {'main s':>8} {'frames':>8}")
    for t in tolvas:
        for state in ("rest", "turning"):
            runs = figures[(t.name, state)]
            med = [statistics.median(run[k] for run in runs) for k in range(3)]
            print(f"{(t.name[-34:] + ' ' + state):44} {med[0]:8.3f} {med[1]:8.3f} {med[2]:8.0f}")


if __name__ == "__main__":
    main()
