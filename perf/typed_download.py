#!/usr/bin/env python3
"""A run's first download as a person starts it: tolva started on fresh folders (a new profile, an empty cache),
then Ctrl+T, the address of a file the local server sends as an attachment typed key by key through XTest,
Return; the time from the Return key to the whole file in the downloads folder. Then a second file the same
way (Ctrl+T, typed, Return) in the same run. After each, the tabs left: the tab opened for a download goes with
it, so the run ends with the one tab it started with (Ctrl+T on a window whose only tab is blank brings that
tab forward instead of opening another). Optionally beside busy loops (--busy N processes spinning
on the same cores), as on a person's busy machine. Run it inside the test environment:
    taskset -c 0-5 scripts/test-env.sh python3 perf/typed_download.py [--build build] [--runs 3] [--busy 6]
Each run also tells how much of it went before the request reached the server, the rest being the engine's
answer to the response (its page process reads the media framework's registry the first time a response has
a type it cannot show) and the file's saving.

Figures of 18 Dec 2026 (the machine shared, load 30-35, taskset -c 0-5, 3 runs each, medians), keys 100 ms
apart and Ctrl+T 3 s after the window showed: before → after Return stopped holding the page's start for the
pause kept between typed keys: first download 0.22 s → 0.11 s (of it Return → asked 0.18 → 0.04 s), second
0.04 s both. Beside 6 busy loops, after: first 0.33 s (asked after 0.06 s), second 0.13 s. With Ctrl+T at
once and keys 12 ms apart, after: first 0.40-1.30 s, second 0.04 s: the page's process is still starting at
Return (asked after 0.3-1.0 s), and in a run whose cache folder holds no registry yet, the page process scans
every plug-in itself (0.5-0.6 s more) when the helper the program starts once its window is up has not
finished; with a registry cached, 0.03-0.06 s.
"""
import argparse
import http.server
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)

from window_work import ask, until, tolva_folders  # noqa: E402
from typed_loads import focus, xdotool  # noqa: E402

BODY = b"the file's bytes\n" * 64
asked = {}  # file name → when its request reached the server


class Files(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True

    def do_GET(self):
        name = self.path.rsplit("/", 1)[-1] or "file"
        asked[name] = time.monotonic()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Disposition", f"attachment; filename={name}.txt")
        self.send_header("Content-Length", str(len(BODY)))
        self.end_headers()
        self.wfile.write(BODY)

    def log_message(self, *_):
        pass


def saved(path):
    return os.path.exists(path) and os.path.getsize(path) == len(BODY)


def one_run(program, host, run, delay, wait):
    """Seconds from Return to the saved file for the first and the second download, and the tabs left."""
    with tempfile.TemporaryDirectory() as home:
        probe = f"dl{os.getpid()}r{run}"
        support = os.path.join(home, "data", f"Tolva ({probe})")
        socket = os.path.join(support, "bench.sock")
        env = tolva_folders(home, probe, {"bench": True, "welcomed": True})
        with open(os.path.join(home, "tolva.log"), "wb") as log:
            process = subprocess.Popen([program], env=env, stdout=log, stderr=log)
        try:
            def tabs():
                try:
                    return (ask(socket, {"do": "tabs"}, 10) or {}).get("tabs") or []
                except (OSError, ValueError):
                    return []
            until(lambda: os.path.exists(socket) and tabs(), 120, "tolva never opened its automation socket")
            focus(process.pid)
            time.sleep(wait)
            figures = []
            for i, name in enumerate((f"first{run}", f"second{run}")):
                before = len(tabs())
                xdotool("key", "--clearmodifiers", "ctrl+t")
                until(lambda: ((ask(socket, {"do": "probe"}, 30) or {}).get("address") or {}).get("focused"), 30,
                      "Ctrl+T gave the address field no keys")
                xdotool("type", "--delay", str(delay), f"{host}/{name}")
                file = os.path.join(support, "Downloads", f"{name}.txt")
                sent = time.monotonic()
                xdotool("key", "Return")
                while not saved(file):
                    if time.monotonic() - sent > 60:
                        raise TimeoutError(f"{name}.txt never arrived")
                    time.sleep(0.005)
                figures.append((time.monotonic() - sent, asked[name] - sent))
                until(lambda: len(tabs()) == before, 10, f"the tab opened for {name} stayed")
            return figures, len(tabs())
        finally:
            process.terminate()
            try:
                process.wait(30)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(os.path.dirname(here), "build"))
    parser.add_argument("--tolva", help="the tolva to measure (default: the build's)")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--busy", type=int, default=0, help="busy loops running beside it")
    parser.add_argument("--delay", type=int, default=12, help="ms between typed keys")
    parser.add_argument("--wait", type=float, default=0, help="seconds from the window's showing to Ctrl+T")
    args = parser.parse_args()
    program = args.tolva or os.path.join(args.build, "tolva")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Files)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    host = f"127.0.0.1:{server.server_address[1]}"
    loops = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(args.busy)]
    firsts, seconds = [], []
    try:
        for run in range(args.runs):
            (first, second), left = one_run(program, host, run, args.delay, args.wait)
            firsts.append(first)
            seconds.append(second)
            print(f"run {run + 1}: first {first[0]:.2f} s (asked after {first[1]:.2f}), second {second[0]:.2f} s "
                  f"(asked after {second[1]:.2f}), tabs left {left}", file=sys.stderr, flush=True)
    finally:
        for loop in loops:
            loop.kill()
            loop.wait()
    for name, runs in (("first download of a run", firsts), ("second download", seconds)):
        print(f"{name:24} Return → saved: median {statistics.median(r[0] for r in runs):.2f} s "
              f"(runs {', '.join(f'{r[0]:.2f}' for r in runs)}); of it Return → asked of the server: median "
              f"{statistics.median(r[1] for r in runs):.2f} s")


if __name__ == "__main__":
    main()
