#!/usr/bin/env python3
"""The window's own cost: the same local pages loaded in tolva (driven over its automation socket) and in a
bare WebKitGTK 6.0 window (build/perf/webkit_floor --lines), both up at once on one display, taking turns
batch by batch so whatever else the machine does weighs on both alike. Reported side by side, with the
ratio tolva / bare:
  - a medium page (50 KB of text, 20 images, 5 scripts): time from asking for it to its load event
    reaching the server, the page's own load-event time (navigation timing), the UI process's CPU per load
    (utime + stime from /proc/<pid>/stat, all its threads, and its main thread alone);
  - a run of small pages one after another: the wall time of the run and the CPU per load;
  - idle: the UI process's CPU from 5 to 15 s after a load, in seconds per 10 s;
  - memory: the UI process's Pss after its first load, and how much its anonymous memory (heaps) grew over
    every load after it.
Every page reports its load event to the server here, so both browsers are timed by the same clock and
nothing polls. Run it inside the test environment (one display, no portal, private folders):
    scripts/test-env.sh python3 perf/window_work.py [--build build] [--rounds 3]
GSK_RENDERER / WEBKIT_DISABLE_COMPOSITING_MODE from the environment reach both alike.
Figures of 17 Dec 2026 (load 16, taskset -c 4,5, 2 rounds, medians, the bare window in the same run): a medium
load's UI CPU 41.5 ms against the bare window's 76.5, of it the main thread 32 against 48; asked → load event
1.13×; 60 small loads 0.94× the wall time. In tolva's main thread (perf) 18 % is memset and 22 % pixman: the
cairo renderer clearing and compositing the frames of the page, the path the bare window draws through too.
Until 18 Dec 2026 the server answered with Nagle's algorithm on: a page's body waited 40 ms for the browser's
delayed acknowledgement of its headers, for every request, so each figure above is mostly that wait.
Figures of 18 Dec 2026 (quiet machine, taskset -c 4,5, 5 rounds, medians, the bare window in the same run),
the tree of the day before → after (finding a page's process again without walking /proc, the toolkit without
GL where it could only be software, the video site's and the store's scripts in their sites only): medium load
asked → load event 1.16× → 1.02× (tolva 62.3 → 57.7 ms, bare 53.9 and 56.4), of which the page's own load
event 1.18× → 1.26×; the UI main thread per medium load 22 against 17 → 15 against 19 ms; 60 small loads
0.87× → 0.57× (1.13 s against 1.98); UI Pss after the first load 87.4 → 84.3 MB (bare 64.6 and 68.8).
What tolva still spends above the bare window is inside its pages: the block list's 45,000 rules are matched
by the engine's content-rule interpreter for each of a page's requests (perf on the web process: ~0.4 ms a
request, 10 ms of a medium page's 26; with the list emptied, its load event is the bare window's). From the
asking to the page's start tolva now takes less than the bare window (12 against 20 ms).
With --with-list (same day, 5 rounds), beside the bare window one that blocks with tolva's compiled list: medium
load asked → load event 55.7 ms against 55.4 (bare, 1.01×) and 60.5 (bare+list, 0.92×); 60 small loads 0.57× and
0.56×. The compiled list holds 636 state machines, each walked for every request: the 41,800 plain domain rules
share a handful, but every rule with a wildcard after its host (about 2,700, most of them for one site) starts
one of its own in the engine's compiler.
"""
import argparse
import http.server
import json
import os
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

import automation_socket

TICK = os.sysconf("SC_CLK_TCK")


def png(size, shade):
    raw = b"".join(b"\0" + b"".join(bytes([(x + y) % 256, shade, (x * y) % 256]) for x in range(size))
                   for y in range(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


IMAGES = [png(48, 11 * i) for i in range(20)]
SCRIPT = ("(function(){var box=document.createElement('div');for(var i=0;i<200;i++){var s=document.createElement('span');"
          "s.textContent=i+' ';box.appendChild(s);}document.body.appendChild(box);})();")
# Told to the server once the load event has run, with the page's own load-event time.
BEACON = ("<script>addEventListener('load',function(){setTimeout(function(){var n=performance.getEntriesByType"
          "('navigation')[0];fetch('/done?r=RUN&t='+(n?n.loadEventStart:performance.now()),{cache:'no-store'});},0);});"
          "</script>")
WORDS = ("The quick brown fox jumps over the lazy dog while the river runs on past the mill and the town. ")


def medium(run):
    parts = ["<!doctype html><html><head><meta charset=utf-8><title>Medium " + run + "</title>", BEACON.replace("RUN", run)]
    parts += [f"<script src='/js/{i}.js?r={run}'></script>" for i in range(5)]
    parts.append("</head><body><h1>Medium page</h1>")
    text = len("".join(parts))
    i = 0
    while text < 50000:
        para = f"<p>{WORDS * 4}</p>"
        if i < 20:
            para += f"<img src='/img/{i}.png?r={run}' width=48 height=48 alt=''>"
        parts.append(para)
        text += len(para)
        i += 1
    parts.append("</body></html>")
    return "".join(parts).encode()


def small(run):
    return (f"<!doctype html><meta charset=utf-8><title>Small {run}</title>{BEACON.replace('RUN', run)}"
            f"<p>{WORDS}</p>").encode()


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self):
        super().__init__(("127.0.0.1", 0), Pages)
        self.lock = threading.Condition()
        self.done = {}  # run → the page's load-event time (ms), as it told

    def wait(self, run, seconds=60):
        with self.lock:
            if not self.lock.wait_for(lambda: run in self.done, seconds):
                raise TimeoutError(f"page {run} never reported its load")
            return self.done.pop(run)


def answer(handler, body, kind):
    """A whole reply that no cache keeps."""
    handler.send_response(200)
    handler.send_header("Content-Type", kind)
    handler.send_header("Content-Length", str(len(body)))
    handler.send_header("Cache-Control", "no-store")
    handler.end_headers()
    handler.wfile.write(body)


class Pages(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body go out in two writes: with Nagle's algorithm the body would wait for the browser's
    # delayed acknowledgement (40 ms), longer than either browser's own work on a small page.
    disable_nagle_algorithm = True

    def do_GET(self):
        path, _, query = self.path.partition("?")
        args = dict(p.split("=", 1) for p in query.split("&") if "=" in p)
        kind = "text/html; charset=utf-8"
        if path == "/done":
            with self.server.lock:
                self.server.done[args.get("r", "")] = float(args.get("t", "nan"))
                self.server.lock.notify_all()
            body, kind = b"", "text/plain"
        elif path.startswith("/medium/"):
            body = medium(path[8:].removesuffix(".html"))
        elif path.startswith("/small/"):
            body = small(path[7:].removesuffix(".html"))
        elif path.startswith("/img/"):
            body, kind = IMAGES[int(path[5:].removesuffix(".png")) % 20], "image/png"
        elif path.startswith("/js/"):
            body, kind = SCRIPT.encode(), "text/javascript"
        else:
            body = b"<!doctype html><title>Start</title><p>start</p>"
        answer(self, body, kind)

    def log_message(self, *args):
        pass


def cpu(pid, thread=None):
    """CPU seconds (user + system) of a process (all threads) or of one of its threads."""
    path = f"/proc/{pid}/task/{thread}/stat" if thread else f"/proc/{pid}/stat"
    with open(path) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def tolva_folders(home, probe, settings):
    """Folders of its own under home for a tolva in test mode under the probe name, with these settings;
    returns the environment to start it in."""
    os.makedirs(os.path.join(home, "config", "Tolva"), exist_ok=True)
    for folder in ("data", "cache"):
        os.makedirs(os.path.join(home, folder), exist_ok=True)
    with open(os.path.join(home, "config", "Tolva", f"app.tolva.browser.test.{probe}.json"), "w") as f:
        json.dump(settings, f)
    return dict(os.environ, XDG_DATA_HOME=os.path.join(home, "data"), XDG_CONFIG_HOME=os.path.join(home, "config"),
                XDG_CACHE_HOME=os.path.join(home, "cache"), TOLVA_PROBE=probe)


def pss(pid):
    """The process's proportional set size in MB (its share of every page it maps)."""
    return memory_of(pid)["Pss"]


def anonymous(pid):
    """The process's anonymous memory in MB (its heaps and other memory no file backs): what a leak grows.
    Pss and even private pages also move when another process maps or unmaps the same files."""
    return memory_of(pid)["Anonymous"]


def memory_of(pid):
    figures = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            name, _, rest = line.partition(":")
            if rest.strip().endswith("kB"):
                figures[name] = int(rest.split()[0]) / 1024
    return figures


def ask(path, request, timeout=60.0):
    return automation_socket.ask(path, request, timeout)


def until(check, seconds, what):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if check():
            return
        time.sleep(0.1)
    raise TimeoutError(what)


def first_tab(socket, seconds=120):
    """Waits for tolva's automation socket to answer with a tab; that tab's id."""
    found = []

    def tab():
        if not os.path.exists(socket):
            return False
        try:
            tabs = (ask(socket, {"do": "tabs"}, 10) or {}).get("tabs") or []
        except (OSError, ValueError):
            return False
        found[:] = [tabs[0]["id"]] if tabs else []
        return bool(tabs)
    until(tab, seconds, "tolva never opened its automation socket")
    return found[0]


def end(process):
    """Asks the process to end; kills it if it has not within 30 s."""
    process.terminate()
    try:
        process.wait(30)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class Tolva:
    name = "tolva"

    def __init__(self, program, home, start):
        self.home = home
        probe = f"work{os.getpid()}"
        self.support = os.path.join(home, "data", f"Tolva ({probe})")
        self.socket = os.path.join(self.support, "bench.sock")
        env = tolva_folders(home, probe, {"bench": True, "welcomed": True})
        self.log = open(os.path.join(home, "tolva.log"), "wb")
        self.process = subprocess.Popen([program], env=env, stdout=self.log, stderr=self.log)
        self.pid = self.process.pid

        self.tab = first_tab(self.socket)
        self.go(start)
        # The first start compiles the block list in a process of its own: measuring starts once it is done.
        rules = os.path.join(self.support, "Shield", "Rules")
        until(lambda: os.path.isdir(rules) and any(n.startswith("ContentRuleList") for n in os.listdir(rules)), 300,
              "the block list never compiled")

    def go(self, url):
        ask(self.socket, {"do": "go", "id": self.tab, "url": url})

    def rules(self):
        """The folder and name of the block list tolva compiled, for a bare window to block with too."""
        folder = os.path.join(self.support, "Shield", "Rules")
        prefix = "ContentRuleList-"
        names = [n for n in os.listdir(folder) if n.startswith(prefix)]
        return folder, names[0][len(prefix):]

    def stop(self):
        self.process.terminate()
        self.process.wait(30)


class Bare:
    name = "bare"

    def __init__(self, build, start, rules=None):
        """rules: (folder, name) of a compiled content-rule list the window blocks with, as tolva's pages do."""
        if rules:
            self.name = "listed"
        self.process = subprocess.Popen([os.path.join(build, "perf", "webkit_floor"), start, "--lines"] +
                                        (["--rules", *rules] if rules else []),
                                        stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.pid = self.process.pid

    def go(self, url):
        self.process.stdin.write((url + "\n").encode())
        self.process.stdin.flush()

    def stop(self):
        self.process.stdin.close()
        self.process.terminate()
        self.process.wait(30)


class Bench:
    def __init__(self, args):
        self.args = args
        self.server = Server()
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.base = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.serial = 0
        self.counts = {}  # browser → loads so far
        self.figures = {}  # (browser, figure) → values

    def add(self, browser, figure, value):
        self.figures.setdefault((browser.name, figure), []).append(value)

    def load(self, browser, kind):
        self.serial += 1
        self.counts[browser.name] = self.counts.get(browser.name, 0) + 1
        run = f"{browser.name}{self.serial}"
        start = time.monotonic()
        browser.go(f"{self.base}/{kind}/{run}.html")
        event = self.server.wait(run)
        return (time.monotonic() - start) * 1000, event

    def medium(self, browser, loads):
        before, main = cpu(browser.pid), cpu(browser.pid, browser.pid)
        for _ in range(loads):
            wall, event = self.load(browser, "medium")
            self.add(browser, "medium load, asked → load event (ms)", wall)
            self.add(browser, "medium load, page's own load event (ms)", event)
        self.add(browser, "UI CPU per medium load (ms)", (cpu(browser.pid) - before) * 1000 / loads)
        self.add(browser, "  of it the main thread (ms)", (cpu(browser.pid, browser.pid) - main) * 1000 / loads)

    def smalls(self, browser, loads):
        before = cpu(browser.pid)
        start = time.monotonic()
        for _ in range(loads):
            self.load(browser, "small")
        self.add(browser, f"{loads} small loads in a row, wall (s)", time.monotonic() - start)
        self.add(browser, "UI CPU per small load (ms)", (cpu(browser.pid) - before) * 1000 / loads)

    def idle(self, browser):
        self.load(browser, "medium")
        loaded = time.monotonic()
        time.sleep(max(0, loaded + 5 - time.monotonic()))
        before, main = cpu(browser.pid), cpu(browser.pid, browser.pid)
        time.sleep(max(0, loaded + 15 - time.monotonic()))
        self.add(browser, "UI CPU idle 5–15 s after a load (s per 10 s)", cpu(browser.pid) - before)
        self.add(browser, "  of it the main thread (s per 10 s)", cpu(browser.pid, browser.pid) - main)

    def run(self):
        home = tempfile.mkdtemp(prefix="tolva-window-work-")
        start = f"{self.base}/start"
        browsers = []
        recorder = None
        try:
            program = self.args.tolva or os.path.join(self.args.build, "tolva")
            browsers = [Tolva(program, os.path.join(home, "tolva"), start), Bare(self.args.build, start)]
            if self.args.with_list:
                browsers.append(Bare(self.args.build, start, browsers[0].rules()))
            for b in browsers:  # a first load each, so caches and shaders are warm for both
                self.load(b, "medium")
            time.sleep(2)
            loads = dict(self.counts)
            memory = {b.name: pss(b.pid) for b in browsers}
            own = {b.name: anonymous(b.pid) for b in browsers}
            if self.args.record:  # a sampling profile of tolva's UI process over the whole run
                recorder = subprocess.Popen(["perf", "record", "-F", "499", "-g", "-o", self.args.record,
                                             "-p", str(browsers[0].pid)], stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL)
            for r in range(self.args.rounds):
                order = browsers if r % 2 == 0 else browsers[::-1]
                for b in order:
                    self.medium(b, self.args.loads)
                for b in order:
                    self.smalls(b, self.args.small)
                for b in order:
                    self.idle(b)
                print(f"round {r + 1} of {self.args.rounds} done", file=sys.stderr)
            for b in browsers:
                self.add(b, "UI memory after the first load (Pss, MB)", memory[b.name])
                self.add(b, f"UI memory growth over the next {self.counts[b.name] - loads[b.name]} loads (anonymous, MB)",
                         anonymous(b.pid) - own[b.name])
        finally:
            if recorder:
                recorder.send_signal(signal.SIGINT)
                recorder.wait(60)
            for b in browsers:
                try:
                    b.stop()
                except Exception:
                    b.process.kill()
            shutil.rmtree(home, ignore_errors=True)
        self.report()

    def report(self):
        names = []
        for _, figure in self.figures:
            if figure not in names:
                names.append(figure)
        others = [n for n in ("bare", "listed") if any(name == n for name, _ in self.figures)]
        heads = {"bare": ("bare", "ratio"), "listed": ("bare+list", "ratio")}
        print(f"{'median of the runs':52} {'tolva':>10}" + "".join(f" {heads[n][0]:>10}" for n in others) +
              "".join(f" {heads[n][1]:>8}" for n in others))
        for figure in names:
            t = statistics.median(self.figures.get(("tolva", figure), [float("nan")]))
            line = f"{figure:52} {t:10.3f}"
            ratios = ""
            for n in others:
                b = statistics.median(self.figures.get((n, figure), [float("nan")]))
                line += f" {b:10.3f}"
                ratios += f" {f'{t / b:.2f}×' if b > 0 else '—':>8}"
            print(line + ratios)


def main():
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(here, "build"))
    parser.add_argument("--tolva", help="the tolva to measure (default: the build's); the bare window is the build's")
    parser.add_argument("--record", help="a perf.data file: records tolva's UI process with `perf record -g`")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--loads", type=int, default=10, help="medium loads per batch")
    parser.add_argument("--small", type=int, default=60, help="small loads in a row per round")
    parser.add_argument("--with-list", action="store_true",
                        help="a third window: the bare one blocking with the list tolva compiled (bare+list)")
    Bench(parser.parse_args()).run()


if __name__ == "__main__":
    main()
