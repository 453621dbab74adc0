#!/usr/bin/env python3
"""Tolva at scale, three cases on one display:
  - typed: from a fresh start, N × (Ctrl+T, an address typed key by key at a person's fastest, Return)
    without waiting. Prints tabs made of tabs asked, how many pages reached the server, whether the
    selected tab loaded, live web processes at their peak (sampled every 50 ms), the longest time from
    a Ctrl+T to the window answering with the new tab, and the longest the window took to answer any
    question while the keys came (asked every 100 ms: what a key waits for at most);
  - session: a planted session of 10,000 tabs. Prints the time to the first automation answer, to a
    usable window (Ctrl+T and a typed address loaded), the longest answer while answers are asked in a
    row, whether every answer came whole, and the UI process's memory beside a start with one tab;
  - ten: ten loaded tabs of ten different local sites, and ten pages of one site, beside Chromium and GNOME
    Web (when installed) in the same run: the whole process tree's memory (Pss, and private: the pages
    that are a process's own and that no file holds) for one tab and for ten, once a fresh profile's
    content-blocking lists are compiled.
Run it inside the test environment:
    scripts/test-env.sh python3 perf/scale.py [--build build] [--cases typed,session,ten] [--tabs 300]
Each case runs quiet and beside busy loops (--loads quiet,busy; --busy loops per core, 3 by default), the
figures side by side. The loops run on the cores the browser may use: every core this script may use, or
with --cores only the cores given, where the browser alone runs (its web processes with it) while the
display and the keys stay where they are, as a person's keyboard does not wait for a busy browser.
The test environment keeps pages from compositing; to measure pages as they draw on a machine without a
graphics driver, leave that to the browsers:
    scripts/test-env.sh env -u WEBKIT_DISABLE_COMPOSITING_MODE python3 perf/scale.py --cases ten

Typed, 100 tabs at 15 ms a key, before → after web processes started one at a time between keys and a
page put to sleep ended its process at once (load average 4 to 13): tabs made 100 → 100 of 100;
addresses as typed 100 → 100; the selected tab loaded yes → yes; web processes at their peak 87 → 7;
longest Ctrl+T → answer 24.2 s → 0.05 s; longest answer while the keys came 16.2 s → 0.02 s; typing
took 105 s → 23 s. Pages reaching the server within the run 20 → 6: tabs left before their turn beyond
the six that may load out of sight sleep, and load when shown.

Typed beside busy loops, 300 tabs at 12 ms a key, the browser on 2 cores with 6 loops (--cores 6,7; the
shared machine at load 25 to 30 besides), before the change: tabs made 247 of 300, addresses as typed 246;
the selected tab never loaded; afterwards Ctrl+T with a typed address and Ctrl+Shift+S did nothing; web
processes at their peak 53 (51 while typing) with 14 tabs awake: the processes of pages put to sleep while
the engine launched them lived on without a page (the engine drops an end asked for during a launch), and
each of them, a display client of its own, asks the window for the selection whenever the address field
marks its completion: 70 % of the window's thread went to answering them. Longest answer while the keys
came 73 s; typing took 1200 s. After pages that go during their launch end once launched (60 tabs, the same
setting): tabs made 60 of 60, the selected tab loaded 4.5 s after the last key, the keys alive afterwards,
web processes at their peak 13 (10 while typing), longest answer while the keys came 6.8 s.
Figures on the shared 8-core machine (load average 30 to 540 from other builds), before → after the live
pages' bound moved ahead of the process start and the tab list got its index:
  typed, 100 tabs at 15 ms a key: tabs made 98 → 100 of 100; addresses as typed 97 → 100; pages that
    reached the server within the run 8 → 15; the selected tab loaded no → yes; web processes at their
    peak 97 → 100 (pages put to sleep while their process starts hold it until it has started; pages
    alive stay within the bound); longest Ctrl+T → answer 53 s → 39 s.
  session, 10,000 tabs: first answer 13.2 s → 12.6 s; usable 16.6 s → 16.3 s; longest `tabs` answer
    3.2 s → 1.5 s, all whole; UI memory over one tab 638 → 618 MB. The strip still makes a widget per
    tab: that is where the rest of the start and the memory go.
  session, 10,000 tabs, before → after the strip and the sidebar made widgets only for the tabs near the
    view and the extensions' view of the tabs looked tabs up by id (run back to back, load average 25–35):
    first answer 9.8 s → 2.2 s; usable 12.6 s → 3.3 s; longest `tabs` answer 0.94 s → 0.42 s, all whole;
    UI memory over one tab 639 → 102 MB.
  session, 10,000 tabs, before → after the tabs answer was written straight to text and sent in as few
    writes as the system allows, addresses without an "@" were no longer parsed as sessions are read and
    written, and the extensions' view of a tab kept one record for its four watchers (quiet | beside 24 loops
    on cores 0-5, everything of the run on those cores, the shared machine at load 25 to 40 besides; runs
    back to back, one pair at a time; the busy figures move by a factor of two from run to run with the
    machine's own load):
    first answer 0.9 | 39.7, 0.8 | 5.2, 1.1 | 7.5, 0.8 | 6.9 s → 0.6 | 4.2, 1.5 | 8.6, 0.9 | 9.8, 0.8 | 10.7 s;
    longest `tabs` answer 0.34 | 1.15, 0.15 | 3.89, 0.25 | 2.22, 0.19 | 1.62 s → 0.10 | 0.99, 0.20 | 2.45,
    0.12 | 2.14, 0.07 | 1.53 s, all whole. The main thread's own processor time, read from the kernel's
    schedstat (what a busy machine multiplies): a `tabs` answer 100 ms → 20 ms (a tree of 10,000 objects
    built, copied into the reply, written out and torn down, against the text itself); start to the first
    answer 0.63 s → 0.43-0.54 s (0.25 s of it the restore, the extensions' view and the strip for 10,000
    tabs). What is left of a busy answer is waiting for a processor: the main thread wakes 7 to 20 times
    an answer (the request, the reply, the loop's own timers) and waits 30-100 ms for each turn, and the
    start waits so some 300 times (the display's round trips in GTK's start and the window's making, file
    writes with fsync), whatever the number of tabs.
  ten: whole tree 1 tab / 10 tabs (Pss) tolva 155 / 464 → 112 / 430 MB, Chromium 374 / 482 MB in the
    same runs; GNOME Web was not installed.
Before → after tabs of one site shared a web process and a page that goes took its idle process with it
(ten sites now on ten loopback addresses, as ports do not part sites; the lists' compiler waited out):
  ten sites: tolva 150 / 475 → 99 / 395 MB; one site: tolva 113 / 423 → 100 / 139 MB; Chromium 370 / 478
    and 372 / 480 MB in the same runs.
Those runs shared the machine with other Tolva and WebKit processes, which take their share of the
libraries' pages and so lower Tolva's Pss but not Chromium's. On a quiet machine (load under 1, two runs
alike): ten sites tolva 236 / 529, one site 237 / 285; Chromium 383 / 489 for both.
GNOME Web's further starts now hand their addresses to one browser (a profile named on its command line had
made each a browser of its own, and the tree measured held one page). Before → after web processes started
with GTK's GL off where GL can only be software, and pages there drew without compositing (each pair back
to back on cores 2-5, load 2 to 4; 1 tab / 10 tabs, MB):
  test environment (pages never composite): ten sites tolva Pss 235 / 528 → 233 / 498, private 84 / 359 →
    81 / 328; one site Pss 234 / 284 → 232 / 279, private 83 / 125 → 81 / 118; Chromium Pss 383 / 490,
    private 118 / 208; GNOME Web Pss 228 / 500 and 227 / 491, private 83 / 341 and 83 / 332.
  pages free to composite, as on a machine without a graphics driver: ten sites tolva Pss 306 / 651 →
    164 / 464, private 131 / 458 → 80 / 328; one site Pss 315 / 454 → 161 / 225, private 139 / 270 →
    81 / 119; Chromium Pss 376-383 / 483-489, private 117 / 206; GNOME Web Pss 265-303 / 971-1007, private
    134-136 / 778-799 (each of its pages composites on the software rasterizer).
A web process now holds about 27 MB of its own: 8 MB of Mesa's LLVM relocated as it loads (WebKit 2.50
opens an EGL display in every web process, whatever the page draws with), 3 MB of WebKit's, 3 MB of the
speech voices WebKit links, the rest its heaps. Chromium's renderers, started from one forked process,
share such pages, and its ten tabs hold 120 MB less of their own; Tolva's Pss stays within 2 % of its.
After the libraries of later features were opened on first use, on a quiet machine (load under 1, nothing
else running; cores 2-5, the test environment): ten sites tolva Pss 225 / 462, private 81 / 326; one site
Pss 174 / 227, private 81 / 120; Chromium Pss 378 / 484 and 379 / 485, private 117 / 206; GNOME Web Pss
200 / 479 and 200 / 482, private 84 / 335 and 83 / 338. Pages free to composite, the same machine: ten
sites tolva Pss 225 / 489, private 81 / 327; Chromium Pss 386 / 491, private 118 / 208; GNOME Web Pss
304 / 996, private 135 / 784.
"""
import argparse
import http.server
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

import window_work
from window_work import ask, until, tolva_folders


class Pages(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        path = self.path.partition("?")[0]
        with self.server.lock:
            self.server.seen.add(path)
        name = path.strip("/") or "start"
        body = (f"<!doctype html><meta charset=utf-8><title>Page {name}</title>"
                f"<h1>{name}</h1><p>{'A line of text on a small page. ' * 40}</p>").encode()
        window_work.answer(self, body, "text/html; charset=utf-8")

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, port=0, host="127.0.0.1"):
        super().__init__((host, port), Pages)
        self.host = host
        self.lock = threading.Lock()
        self.seen = set()
        threading.Thread(target=self.serve_forever, daemon=True).start()
        self.port = self.server_address[1]


def processes():
    """pid → (parent, name) for every process now."""
    out = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                line = f.read()
            name = line[line.find("(") + 1:line.rfind(")")]
            out[int(entry)] = (int(line[line.rfind(")") + 2:].split()[1]), name)
        except (OSError, ValueError, IndexError):
            continue  # a process ending as it is read
    return out


def family(root):
    """The pids of root and every process under it."""
    table = processes()
    kids = {}
    for pid, (parent, _) in table.items():
        kids.setdefault(parent, []).append(pid)
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo += kids.get(pid, [])
    return found, table


def web_processes(root):
    pids, table = family(root)
    return sum(1 for p in pids if p in table and table[p][1].startswith("WebKitWebProces"))


def tree_memory(root):
    """The whole tree's Pss and private memory, in MB. Pss gives shared library pages out among every
    process mapping them, other programs' too, so it moves with what else runs; private memory counts the
    pages that are the process's alone and that no file holds (written heaps, relocated library data), which
    nothing else running moves."""
    pss = private = 0
    for pid in family(root)[0]:
        try:
            figures = window_work.memory_of(pid)
        except OSError:
            continue
        pss += figures.get("Pss", 0)
        private += figures.get("Private_Dirty", 0)
    return pss, private


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


class Tolva:
    def __init__(self, program, home, settings=None, plant=None):
        probe = f"scale{os.getpid()}"
        self.support = os.path.join(home, "data", f"Tolva ({probe})")
        self.socket = os.path.join(self.support, "bench.sock")
        env = tolva_folders(home, probe, dict({"bench": True, "welcomed": True}, **(settings or {})))
        if plant:
            plant(self.support)
        self.log = open(os.path.join(home, "tolva.log"), "wb")
        self.started = time.monotonic()
        # On the cores it is given, its web processes with it; the display and the keys stay where they were.
        pin = (lambda: os.sched_setaffinity(0, BROWSER_CORES)) if BROWSER_CORES else None
        self.process = subprocess.Popen([program], env=env, stdout=self.log, stderr=self.log, preexec_fn=pin)
        self.pid = self.process.pid

    def answer(self, request, timeout=60):
        return ask(self.socket, request, timeout)

    def first_answer(self, seconds=300):
        def answered():
            if not os.path.exists(self.socket):
                return False
            try:
                return bool(self.answer({"do": "tabs"}, 10))
            except (OSError, ValueError):
                return False
        until(answered, seconds, "tolva never answered")
        return time.monotonic() - self.started

    def tabs(self):
        return (self.answer({"do": "tabs"}) or {}).get("tabs") or []

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(60)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


# The cores the browser runs on (--cores); none: wherever this script runs.
BROWSER_CORES = None


class Busy:
    """Busy work beside the browser, as on a person's busy machine: `per_core` shell loops that never rest
    for every core the browser may run on, at the same priority."""

    def __init__(self, per_core, cores):
        self.loops = [subprocess.Popen(["sh", "-c", "while :; do :; done"])
                      for _ in range(per_core * len(cores))]
        for loop in self.loops:
            os.sched_setaffinity(loop.pid, cores)

    def stop(self):
        for loop in self.loops:
            loop.kill()
        for loop in self.loops:
            loop.wait()


def typed(args, home, server):
    tolva = Tolva(args.tolva, os.path.join(home, "typed"))
    try:
        tolva.first_answer()
        # The first Ctrl+T keeps to the start's blank tab.
        before = len(tolva.tabs()) - 1
        peak = [0]
        peak_typing = [0]
        lost = [0]
        slowest = [0.0]
        running = [True]
        typing_on = [True]

        def sample():
            while running[0]:
                live = web_processes(tolva.pid)
                peak[0] = max(peak[0], live)
                if typing_on[0]:
                    peak_typing[0] = live if live > peak_typing[0] else peak_typing[0]
                time.sleep(0.05)

        def answers():
            while typing_on[0]:
                asked = time.monotonic()
                try:
                    tolva.answer({"do": "tabs"}, 300)
                except (OSError, ValueError):
                    pass
                slowest[0] = max(slowest[0], time.monotonic() - asked)
                time.sleep(0.1)
        sampler = threading.Thread(target=sample, daemon=True)
        sampler.start()
        answerer = threading.Thread(target=answers, daemon=True)
        answerer.start()
        longest = 0.0
        started = time.monotonic()
        for i in range(args.tabs):
            asked = time.monotonic()
            xdotool("key", "--clearmodifiers", "ctrl+t")
            if i % 10 == 0:  # now and then: how long the window takes to answer with the new tab
                try:
                    until(lambda: len(tolva.tabs()) >= before + i + 1, 60, "")
                    longest = max(longest, time.monotonic() - asked)
                except TimeoutError:
                    lost[0] += 1
            xdotool("type", "--delay", str(args.delay), f"127.0.0.1:{server.port}/n{i}")
            xdotool("key", "Return")
        typing = time.monotonic() - started
        typing_on[0] = False
        answerer.join()
        # Settles: the last tab loads, or a minute passes.
        last = f"Page n{args.tabs - 1}"
        try:
            until(lambda: any(t.get("active") and t.get("title") == last for t in tolva.tabs()), 60, "")
            loaded = f"{time.monotonic() - started - typing:.1f}"
        except TimeoutError:
            loaded = "no"
        running[0] = False
        sampler.join()
        tabs = tolva.tabs()
        # The keys still work: a new tab takes a typed address, and Ctrl+Shift+S puts the tabs in the sidebar.
        xdotool("key", "--clearmodifiers", "ctrl+t")
        xdotool("type", "--delay", str(args.delay), f"127.0.0.1:{server.port}/after")
        xdotool("key", "Return")
        try:
            until(lambda: "/after" in server.seen, 60, "")
            after = "yes"
        except TimeoutError:
            after = "no"
        xdotool("key", "--clearmodifiers", "ctrl+shift+s")
        try:
            until(lambda: any(item.get("kind") == "row" for item in (tolva.answer({"do": "probe"}) or {}).get("list", [])),
                  30, "")
            settings = "yes"
        except TimeoutError:
            settings = "no"
        reached = sum(1 for i in range(args.tabs) if f"/n{i}" in server.seen)
        right = sum(1 for i in range(args.tabs) if any(t.get("url", "").endswith(f"/n{i}") for t in tabs))
        return [("tabs made of tabs asked", f"{len(tabs) - before} of {args.tabs}"),
                ("tabs whose address came out as typed", f"{right} of {args.tabs}"),
                ("pages that reached the server", f"{reached} of {args.tabs}"),
                ("the selected (last) tab loaded, s after the last key", loaded),
                ("afterwards Ctrl+T and a typed address load / Ctrl+Shift+S", f"{after} / {settings}"),
                ("live web processes at their peak (while typing)", f"{peak[0]} ({peak_typing[0]})"),
                ("longest Ctrl+T → window answers with the tab (s; never within 60 s)", f"{longest:.2f} ({lost[0]})"),
                ("longest answer while the keys came (s)", f"{slowest[0]:.2f}"),
                ("typing took (s)", f"{typing:.1f}")]
    finally:
        tolva.stop()


def plant_session(count, base):
    def plant(support):
        os.makedirs(support, exist_ok=True)
        tabs = [{"url": f"{base}/s{i}", "title": f"Page s{i}"} for i in range(count)]
        with open(os.path.join(support, "session.json"), "w") as f:
            json.dump({"tabs": tabs, "active": count - 1}, f)
    return plant


def session(args, home, server):
    base = f"http://127.0.0.1:{server.port}"
    figures = []
    one = Tolva(args.tolva, os.path.join(home, "one"), plant=plant_session(1, base))
    try:
        one.first_answer()
        time.sleep(5)
        one_memory = window_work.pss(one.pid)
    finally:
        one.stop()
    many = Tolva(args.tolva, os.path.join(home, "many"), plant=plant_session(args.session, base))
    try:
        first = many.first_answer()
        figures.append(("first automation answer after start (s)", f"{first:.1f}"))
        xdotool("key", "--clearmodifiers", "ctrl+t")
        xdotool("type", "--delay", str(args.delay), f"127.0.0.1:{server.port}/usable")
        xdotool("key", "Return")
        until(lambda: "/usable" in server.seen, 300, "the typed address never loaded")
        figures.append(("usable: Ctrl+T and a typed address loaded, after start (s)",
                        f"{time.monotonic() - many.started:.1f}"))
        longest, whole = 0.0, 0
        for _ in range(20):
            asked = time.monotonic()
            try:
                answer = many.answer({"do": "tabs"}, 60)
                whole += bool(answer and len(answer.get("tabs", [])) >= args.session)
            except (OSError, ValueError):
                pass
            longest = max(longest, time.monotonic() - asked)
            many.answer({"do": "probe"}, 60)
        figures.append(("longest of 20 `tabs` answers (s)", f"{longest:.2f}"))
        figures.append(("`tabs` answers whole", f"{whole} of 20"))
        time.sleep(5)
        figures.append((f"UI memory, {args.session} tabs minus 1 tab (Pss, MB)",
                        f"{window_work.pss(many.pid) - one_memory:.0f}"))
        figures.append(("UI memory with 1 tab (Pss, MB)", f"{one_memory:.0f}"))
    finally:
        many.stop()
    return figures


class Sites:
    """Ten local sites: one server on each of ten loopback addresses, so each is a site of its own to every
    browser (a site is a scheme and a host: ports do not part sites). With `one_site`, ten pages of one
    server instead."""

    def __init__(self, count=10, one_site=False):
        self.one_site = one_site
        self.servers = [Server()] if one_site else [Server(host=f"127.0.0.{2 + i}") for i in range(count)]
        self.count = count

    def urls(self):
        if self.one_site:
            return [f"http://127.0.0.1:{self.servers[0].port}/site{i}" for i in range(self.count)]
        return [f"http://{s.host}:{s.port}/site" for s in self.servers]

    def reached(self):
        if self.one_site:
            return sum(1 for i in range(self.count) if f"/site{i}" in self.servers[0].seen)
        return sum(1 for s in self.servers if "/site" in s.seen)


def compiling(root):
    """Whether the content-blocking lists are still being compiled: a fresh profile's one-off, whose
    compiler (over 100 MB while it runs) would otherwise be counted as the tabs' memory."""
    pids, table = family(root)
    return any(p in table and table[p][1].startswith("tolva-rules") for p in pids)


def settle(root, seconds=8):
    deadline = time.monotonic() + 300
    while compiling(root) and time.monotonic() < deadline:
        time.sleep(0.5)
    time.sleep(seconds)
    return tree_memory(root)


def ten_tolva(args, home, urls):
    tolva = Tolva(args.tolva, home)
    try:
        tolva.first_answer()
        first = tolva.tabs()[0]["id"]
        tolva.answer({"do": "go", "id": first, "url": urls[0]})
        tolva.answer({"do": "wait", "id": first, "seconds": 30})
        one = settle(tolva.pid)
        for url in urls[1:]:
            opened = tolva.answer({"do": "open", "url": url})
            tolva.answer({"do": "wait", "id": opened.get("id", ""), "seconds": 30})
        return one, settle(tolva.pid)
    finally:
        tolva.stop()


def ten_peer(command, urls, sites, env=None):
    """A peer browser: one window with the first site, then the rest opened as tabs in it. Each further
    start hands its address to the running browser, whose process tree holds every page."""
    log = open(os.devnull, "wb")
    process = subprocess.Popen(command + [urls[0]], stdout=log, stderr=log, env=env)
    handers = []
    try:
        until(lambda: sites.reached() >= 1, 120, f"{command[0]} never loaded its first page")
        one = settle(process.pid)
        # GNOME Web's further starts do not always exit once they have handed over, so none is waited for.
        for url in urls[1:]:
            handers.append(subprocess.Popen(command + [url], stdout=log, stderr=log, env=env))
            until(lambda: sites.reached() >= len(handers) + 1, 60, f"{command[0]} never opened {url}")
        many = settle(process.pid)
        kept = [h.pid for h in handers if h.poll() is None and web_processes(h.pid)]
        if kept:
            raise RuntimeError(f"{command[0]} opened pages in further browsers ({len(kept)}), not as tabs")
        return one, many
    finally:
        for hander in handers:
            if hander.poll() is None:
                hander.kill()
        process.terminate()
        try:
            process.wait(30)
        except subprocess.TimeoutExpired:
            process.kill()


def tree_figures(label, one, many):
    return [(f"{label}: whole tree, 1 tab / 10 tabs (Pss, MB)", f"{one[0]:.0f} / {many[0]:.0f}"),
            (f"{label}: whole tree, 1 tab / 10 tabs (private, MB)", f"{one[1]:.0f} / {many[1]:.0f}")]


def ten(args, home, server):
    figures = []
    for one_site, label in ((False, "ten sites"), (True, "one site")):
        sites = Sites(one_site=one_site)
        one, many = ten_tolva(args, os.path.join(home, f"ten-{one_site}"), sites.urls())
        figures += tree_figures(f"tolva, {label}", one, many)
    peers = []
    chromium = shutil.which("chromium")
    if chromium:
        peers.append(("chromium", lambda profile: [chromium, f"--user-data-dir={profile}", "--no-first-run",
                                                   "--no-default-browser-check", "--disable-gpu"]
                      + (["--no-sandbox"] if os.geteuid() == 0 else [])))
    epiphany = shutil.which("epiphany-browser") or shutil.which("epiphany")
    if epiphany:
        # A profile named on the command line makes a private instance, which never takes a further
        # start's address: each would be a browser of its own. The usual instance, on folders of its own,
        # is the one that opens them as tabs.
        peers.append(("GNOME Web", lambda profile: [epiphany]))
    for name, command in peers:
        for one_site, label in ((False, "ten sites"), (True, "one site")):
            sites = Sites(one_site=one_site)
            profile = os.path.join(home, f"{name}-{one_site}")
            env = dict(os.environ, XDG_DATA_HOME=os.path.join(profile, "data"),
                       XDG_CONFIG_HOME=os.path.join(profile, "config"), XDG_CACHE_HOME=os.path.join(profile, "cache"))
            one, many = ten_peer(command(profile), sites.urls(), sites, env)
            figures += tree_figures(f"{name}, {label}", one, many)
    return figures


CASES = {"typed": typed, "session": session, "ten": ten}


def main():
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(here, "build"))
    parser.add_argument("--tolva", help="the tolva to measure (default: the build's)")
    parser.add_argument("--cases", default="typed,session,ten")
    parser.add_argument("--tabs", type=int, default=300, help="tabs opened by keys in the typed case")
    parser.add_argument("--delay", type=int, default=15, help="ms between typed keys")
    parser.add_argument("--session", type=int, default=10000, help="tabs in the planted session")
    parser.add_argument("--loads", default="quiet,busy",
                        help="run each case quiet, busy (beside busy loops), or both, side by side")
    parser.add_argument("--busy", type=int, default=3, help="busy loops per core in a busy run")
    parser.add_argument("--cores", help="cores the browser alone runs on, the busy loops with it (as 6,7); "
                                        "by default every core this script may use, the display and keys too")
    args = parser.parse_args()
    global BROWSER_CORES
    BROWSER_CORES = {int(core) for core in args.cores.split(",")} if args.cores else None
    cores = BROWSER_CORES or os.sched_getaffinity(0)
    args.tolva = args.tolva or os.path.join(args.build, "tolva")
    home = tempfile.mkdtemp(prefix="tolva-scale-")
    server = Server()
    loads = args.loads.split(",")
    try:
        for case in args.cases.split(","):
            columns = []
            for load in loads:
                busy = Busy(args.busy, cores) if load == "busy" else None
                try:
                    columns.append(CASES[case](args, os.path.join(home, f"{case}-{load}"), server))
                finally:
                    if busy:
                        busy.stop()
                server.seen.clear()
            heads = [f"{load} ({args.busy * len(cores)} loops on {len(cores)} cores)" if load == "busy" else load
                     for load in loads]
            print(f"== {case}")
            print(f"  {'':66} " + " | ".join(f"{head:>24}" for head in heads))
            for row, (name, _) in enumerate(columns[0]):
                print(f"  {name:66} " + " | ".join(f"{str(column[row][1]):>24}" for column in columns))
            sys.stdout.flush()
    finally:
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
