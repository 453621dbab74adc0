#!/usr/bin/env python3
"""Extension message round trips, tolva beside Chromium with the same extension: a Manifest V3 extension
whose service worker answers chrome.runtime.onMessage with a small object, and whose content script, on a
local page, sends chrome.runtime.sendMessage one after another and times each round trip with
performance.now(). Both browsers run at once on one display; the content script in each asks the server
here for its next batch and tells it the times, so the batches alternate browser by browser and nothing
else of either browser runs meanwhile. The first batch of each is a warm-up and not counted.

Printed per browser: median, mean, p95, p99 and max of the round trips, the mean from the batch's own wall
time (not subject to the clock's rounding: WebKit rounds performance.now() more coarsely than Chromium),
and the ratios tolva / Chromium. `--busy K` runs K busy loops beside the browsers for the whole run, so
the numbers show a loaded machine. Run it inside the test environment, pinned to the cores to measure on:
    taskset -c 0-3 scripts/test-env.sh python3 perf/extension_messages.py [--rounds 5] [--count 2000] [--busy 4]
Chromium is /usr/bin/chromium unless --chromium says otherwise; it loads the extension with
--load-extension on a profile of its own.
"""
import argparse
import collections
import http.server
import json
import multiprocessing
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import automation_socket
from window_work import TICK, tolva_folders, until
from window_work import answer as window_answer

MANIFEST = {
    "manifest_version": 3,
    "name": "Round trips",
    "version": "1.0",
    "background": {"service_worker": "worker.js"},
    "content_scripts": [{"matches": ["http://127.0.0.1/*"], "js": ["content.js"], "run_at": "document_idle"}],
}

WORKER = """chrome.runtime.onMessage.addListener((message, sender, sendResponse) => {
  sendResponse({ok: true, n: message.n});
});
"""

# Asks for a batch ({run, count}) until the server says stop; the browser's name is in the page's address.
CONTENT = """(async () => {
  const browser = new URLSearchParams(location.search).get('browser');
  for (;;) {
    const asked = await fetch('/next?browser=' + browser, {cache: 'no-store'});
    const batch = await asked.json();
    if (!batch.run) return;
    const times = new Array(batch.count);
    let failed = '';
    const start = performance.now();
    for (let i = 0; i < batch.count; i++) {
      const t = performance.now();
      try {
        const answer = await chrome.runtime.sendMessage({n: i, text: 'round trip'});
        if (!answer || answer.n !== i) failed = failed || 'wrong answer: ' + JSON.stringify(answer);
      } catch (e) {
        failed = failed || String(e && e.message || e);
      }
      times[i] = performance.now() - t;
    }
    const wall = performance.now() - start;
    await fetch('/report?run=' + batch.run, {method: 'POST', body: JSON.stringify({times, wall, failed}),
                                               cache: 'no-store'});
  }
})();
"""

PAGE = b"<!doctype html><meta charset=utf-8><title>Round trips</title><p>Extension messages are measured here.</p>"


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self):
        super().__init__(("127.0.0.1", 0), Handler)
        self.lock = threading.Condition()
        self.batches = {}  # browser → the batch it is to run next ({run, count}), or {} to stop
        self.reports = {}  # run → {times, wall, failed}
        self.asking = set()  # browsers whose content script waits for a batch

    def give(self, browser, batch):
        with self.lock:
            self.batches[browser] = batch
            self.lock.notify_all()

    def report(self, run, seconds):
        with self.lock:
            if not self.lock.wait_for(lambda: run in self.reports, seconds):
                raise TimeoutError(f"batch {run} never reported")
            return self.reports.pop(run)

    def wait_asking(self, browser, seconds):
        with self.lock:
            if not self.lock.wait_for(lambda: browser in self.asking, seconds):
                raise TimeoutError(f"the content script in {browser} never ran (is the extension loaded?)")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def answer(self, body, kind="text/plain"):
        window_answer(self, body, kind)

    def do_GET(self):
        path, _, query = self.path.partition("?")
        args = dict(p.split("=", 1) for p in query.split("&") if "=" in p)
        if path == "/next":
            browser = args.get("browser", "")
            server = self.server
            with server.lock:
                server.asking.add(browser)
                server.lock.notify_all()
                server.lock.wait_for(lambda: browser in server.batches)
                batch = server.batches.pop(browser)
                server.asking.discard(browser)
            self.answer(json.dumps(batch).encode(), "application/json")
        else:
            self.answer(PAGE, "text/html; charset=utf-8")

    def do_POST(self):
        path, _, query = self.path.partition("?")
        args = dict(p.split("=", 1) for p in query.split("&") if "=" in p)
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        if path == "/report":
            with self.server.lock:
                self.server.reports[args.get("run", "")] = json.loads(body)
                self.server.lock.notify_all()
        self.answer(b"")

    def log_message(self, *args):
        pass


# What starts each browser: with --no-raise, without the right to raise its threads' priority, as a
# desktop user runs it (as root, Chromium puts its IO threads at nice -8).
LAUNCH = []


def write_extension(folder):
    os.makedirs(folder)
    with open(os.path.join(folder, "manifest.json"), "w") as f:
        json.dump(MANIFEST, f, indent=1)
    with open(os.path.join(folder, "worker.js"), "w") as f:
        f.write(WORKER)
    with open(os.path.join(folder, "content.js"), "w") as f:
        f.write(CONTENT)


class TolvaSide:
    """A tolva in test mode on folders of its own; `name` also keeps its instance apart from any other."""

    def __init__(self, name, program, home, extension, page):
        self.name = name
        probe = f"messages{os.getpid()}{name}"
        support = os.path.join(home, "data", f"Tolva ({probe})")
        socket = os.path.join(support, "bench.sock")
        env = tolva_folders(home, probe, {"bench": True, "welcomed": True})
        self.log = open(os.path.join(home, "tolva.log"), "wb")
        self.process = subprocess.Popen(LAUNCH + [program], env=env, stdout=self.log, stderr=self.log)
        self.pid = self.process.pid
        self.tab = None

        def tab():
            if not os.path.exists(socket):
                return False
            try:
                tabs = (automation_socket.ask(socket, {"do": "tabs"}, 10) or {}).get("tabs") or []
            except (OSError, ValueError):
                return False
            self.tab = tabs[0]["id"] if tabs else None
            return bool(tabs)
        until(tab, 120, f"{name} never opened its automation socket")
        answer = automation_socket.ask(socket, {"do": "ext-folder", "path": extension, "yes": True})
        if not answer or answer.get("started") is not True:
            raise RuntimeError(f"tolva did not take the extension: {answer}")

        def running():
            listed = (automation_socket.ask(socket, {"do": "extensions"}, 20) or {}).get("extensions") or []
            return any(e.get("loaded") and e.get("background") == "running" for e in listed)
        until(running, 60, f"the extension never ran in {name}")
        automation_socket.ask(socket, {"do": "go", "id": self.tab, "url": f"{page}?browser={name}"})

    def stop(self):
        end(self.process)


def end(process):
    process.terminate()
    try:
        process.wait(30)
    except subprocess.TimeoutExpired:
        process.kill()


class ChromiumSide:
    name = "chromium"

    def __init__(self, program, home, extension, page):
        self.log = open(os.path.join(home, "chromium.log"), "wb")
        self.process = subprocess.Popen(
            LAUNCH + [program, f"--user-data-dir={os.path.join(home, 'profile')}", "--no-first-run",
             "--no-default-browser-check", f"--load-extension={extension}",
             # Its window may lie under tolva's on the one display: it is not to be slowed for that.
             "--disable-backgrounding-occluded-windows", "--password-store=basic", "--disable-gpu"] +
            # Chromium refuses to run as root inside its sandbox.
            (["--no-sandbox"] if os.geteuid() == 0 else []) + [page + "?browser=chromium"],
            stdout=self.log, stderr=self.log)
        self.pid = self.process.pid

    def stop(self):
        end(self.process)


def family(pid):
    """The process and all its descendants (web processes start under a sandbox launcher)."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, ValueError, IndexError):
                continue
            children.setdefault(parent, []).append(int(entry))
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo += children.get(p, [])
    return out


def family_cpu(pid):
    """CPU seconds (user + system) of a process and all its descendants, all threads."""
    total = 0.0
    for p in family(pid):
        try:
            with open(f"/proc/{p}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += (int(fields[11]) + int(fields[12])) / TICK
        except (OSError, ValueError, IndexError):
            pass
    return total


def busy():
    while True:
        pass


def figures(times):
    ordered = sorted(times)
    counts = collections.Counter(round(t, 4) for t in ordered)
    values = sorted(counts)
    # The clock's step: WebKit gives whole milliseconds, Chromium a tenth of one.
    step = max(0.005, min((b - a for a, b in zip(values, values[1:])), default=0.005))

    def at(q):
        return ordered[min(len(ordered) - 1, int(q * len(ordered)))]

    def spread(q):
        """The quantile with each reading taken as spread evenly over one step of its clock around it, so
        that clocks of different steps compare."""
        rank, seen = q * len(ordered), 0
        for value in values:
            if seen + counts[value] >= rank:
                return value - step / 2 + step * (rank - seen) / counts[value]
            seen += counts[value]
        return ordered[-1]
    return {"median": statistics.median(ordered), "mean": statistics.fmean(ordered), "p95": at(0.95),
            "p95, spread over a clock step": spread(0.95), "p99": at(0.99), "max": ordered[-1], "step": step}


def main():
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(here, "build"))
    parser.add_argument("--tolva", help="the tolva to measure (default: the build's)")
    parser.add_argument("--before", help="another tolva measured beside, as \"before\" (e.g. a build of main)")
    parser.add_argument("--chromium", default="/usr/bin/chromium")
    parser.add_argument("--rounds", type=int, default=5, help="counted batches per browser")
    parser.add_argument("--count", type=int, default=2000, help="round trips per batch")
    parser.add_argument("--busy", type=int, default=0, help="busy loops running beside the browsers")
    parser.add_argument("--record", help="a perf.data file: records tolva's processes with `perf record -g`")
    parser.add_argument("--no-raise", action="store_true",
                        help="start the browsers without CAP_SYS_NICE, as an ordinary user has it")
    parser.add_argument("--dump", help="a JSON file: every batch's round trips, per browser, in order")
    parser.add_argument("--only", choices=["tolva", "chromium"], help="measure one browser alone")
    args = parser.parse_args()
    if args.no_raise and os.geteuid() == 0:
        LAUNCH[:] = ["setpriv", "--inh-caps=-sys_nice", "--bounding-set=-sys_nice", "--"]

    server = Server()
    threading.Thread(target=server.serve_forever, daemon=True).start()
    page = f"http://127.0.0.1:{server.server_address[1]}/page.html"
    home = tempfile.mkdtemp(prefix="tolva-extension-messages-")
    extension = os.path.join(home, "extension")
    write_extension(extension)
    sides, loops, recorder = [], [], None
    times = {}
    walls = {}
    batches = {}
    cpus = {}  # browser → CPU ms per round trip, all its processes, per batch
    try:
        names = [args.only] if args.only else ["tolva", "chromium"]
        if args.before:
            names.insert(1, "before")
        for name in names:
            if name in ("tolva", "before"):
                program = args.before if name == "before" else args.tolva or os.path.join(args.build, "tolva")
                side = TolvaSide(name, program, os.path.join(home, name), extension, page)
            else:
                os.makedirs(os.path.join(home, "chromium"))
                side = ChromiumSide(args.chromium, os.path.join(home, "chromium"), extension, page)
            server.wait_asking(name, 120)
            sides.append(side)
        serial = 0

        def batch(side, counted):
            nonlocal serial
            serial += 1
            run = f"{side.name}{serial}"
            before = family_cpu(side.pid)
            server.give(side.name, {"run": run, "count": args.count})
            told = server.report(run, 30 + args.count * 0.1)
            used = family_cpu(side.pid) - before
            if told.get("failed"):
                raise RuntimeError(f"{side.name}: {told['failed']}")
            if counted:
                batches.setdefault(side.name, []).append(told["times"])
                times.setdefault(side.name, []).extend(told["times"])
                walls.setdefault(side.name, []).append(told["wall"] / args.count)
                cpus.setdefault(side.name, []).append(used * 1000 / args.count)

        for side in sides:  # warm-up
            batch(side, False)
        for _ in range(args.busy):
            loop = multiprocessing.Process(target=busy, daemon=True)
            loop.start()
            loops.append(loop)
        if args.record and sides[0].name == "tolva":
            recorder = subprocess.Popen(["perf", "record", "-F", "999", "-g", "-o", args.record, "-p",
                                         ",".join(map(str, family(sides[0].pid)))], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
            time.sleep(1)
        for r in range(args.rounds):
            for side in (sides if r % 2 == 0 else sides[::-1]):
                batch(side, True)
            print(f"round {r + 1} of {args.rounds} done", file=sys.stderr)
        for side in sides:
            server.give(side.name, {})
    finally:
        if recorder:
            recorder.send_signal(signal.SIGINT)
            recorder.wait(60)
        for loop in loops:
            loop.terminate()
        for side in sides:
            try:
                side.stop()
            except Exception:
                pass
        server.shutdown()
        shutil.rmtree(home, ignore_errors=True)

    if args.dump:
        with open(args.dump, "w") as f:
            json.dump(batches, f)
    print(f"{args.rounds} batches of {args.count} round trips each, {args.busy} busy loops beside" +
          (", the browsers unable to raise their threads' priority" if LAUNCH else ""))
    names = [n for n in ("tolva", "before", "chromium") if n in times]
    ratios = [n for n in ("tolva", "before") if n in times] if "chromium" in times else []
    print(f"{'round trip (ms)':30}" + "".join(f"{n:>10}" for n in names) +
          "".join(f"{n + '/chr':>12}" for n in ratios))
    report = {name: figures(values) for name, values in times.items()}
    for name in names:
        report[name]["mean from batch wall"] = statistics.fmean(walls[name])
        report[name]["CPU per round trip, all processes"] = statistics.fmean(cpus[name])
    for key in ("median", "mean", "mean from batch wall", "p95", "p95, spread over a clock step", "p99", "max",
                "CPU per round trip, all processes", "step"):
        line = f"{key:30}" + "".join(f"{report[n][key]:10.3f}" for n in names)
        if key != "step":
            line += "".join(f"{report[n][key] / report['chromium'][key]:11.2f}×" if report["chromium"][key] > 0
                            else f"{'—':>12}" for n in ratios)
        print(line)


if __name__ == "__main__":
    main()
