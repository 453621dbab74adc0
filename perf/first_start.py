#!/usr/bin/env python3
"""A first start on fresh folders, beside a bare WebKitGTK window's on fresh folders, taking turns: the time
from the start to the handed page's load event; for tolva also when the block-list compiler started (the
page must not wait for it), how long a quit (SIGTERM) takes while the compiler runs, and what it leaves
behind (a compiler still running, a copy of the list). Then a warm start: the same folders started again,
tolva restoring the page it had open, the bare window handed it again; the time from the start to the
page's load event and the page's own load-event time. Run it inside the test environment:
    scripts/test-env.sh python3 perf/first_start.py [--build build] [--runs 3]
Figures of 17 Dec 2026 (8 cores shared with seven other builds, load 12–13; taskset -c 2,3,4, 3 runs each,
medians, the bare window in the same run), before → after reading the block list off the main thread and
dropping the program's exported symbols: first start → page loaded 1.34× (bare 1.14 s) → 1.40× and 1.34×
(bare 1.11 s, 1.10 s); warm start 1.11× → 1.12× and 1.07×. Both changes are under this machine's noise here;
the main thread's own gain is 13–34 ms of hashing per start and ~4 MB of the binary's mapped pages. What
remains before the window: the application's D-Bus registration and the extra libraries' relocation
(X connection at 275 ms against the bare window's 130 under strace), then the program's construction
(network process started at 850 ms against 530).
Later the same day (load 16, taskset -c 6,7, 5 runs each), before → after drawing the toolbar's icons at
build time: first start → page loaded 1.35× → 1.36× (tolva 1.07 s → 1.04 s, bare 0.79 s and 0.77 s), warm start
1.18× → 1.13×: the icons' gain is memory, not time. Under perf, tolva's UI process spends 174 ms of its first
6 s in the dynamic linker's symbol lookups against the bare window's 86 ms (more libraries in its scope, and
the GIO proxy and settings modules its own first HTTP connection loads), and 646 ms of processor in all against 332.
Later (load 2–4, taskset -c 6,7, 5 runs each, four pairs taking turns), before → after checking the media
framework's plug-in cache in a helper process once the first page has loaded (a first scan is ~0.5 s of processor,
and the registry 3 MB of heap in the program), hashing the extension shim's version with GLib instead of the crypto
library (its first use sets up its providers), and reading a page's icon links in its web process (the script
value sent to the program started a script engine there): first start → page loaded 1.35, 1.57, 1.57, 1.39× →
1.24, 1.12, 1.16, 1.28× (tolva 0.97–1.32 s → 0.79–0.99 s, bare 0.71–0.84 s); warm start 1.03–1.13× in both. The
UI process's Rss with the one page, 8 s after its load: 192 → 178 MB, the bare window's 146. What remains above
the bare window: the program's own pages 7 MB, heap +7 (GTK's first widget of each kind), cairo's X shared-memory
pool 6.5 MB (the bare window's frames never take that path), gtkmm 4.7 and giomm 2.2 MB (type tables filled at
start), the crypto library 1.4. libLLVM and the software rasterizer are mapped in both: GTK loads GL as it opens
the X display, and WebKit for its own display, whatever draws the windows. Without GSK_RENDERER (as on a machine
without a render node, where tolva now picks cairo without asking GL), one pair: 1.62× → 1.37×.
Later (load 0.5–1, taskset -c 6,7, 5 runs each, same code): first start → page loaded 1.11× (tolva 0.76–0.80 s,
bare 0.64–0.72 s), warm start 1.05×. Rss with the one page 10 s after the start: tolva 170–171 MB, the bare window
145. The X shared memory (6.4 MB of it) is not a path the bare window misses: both windows' frames go through
cairo's shared-memory fallback (a 32 MB pool each frame). The bare window's frames all cover the whole window, so
each ends by waiting on the server and hands its pool back. Tolva's later frames redraw only the page's area
(1170 × 672–724 here). cairo keeps the last of those blocks until the server is known to be done with it, and only
checks that when it next needs shared memory. So one pool stays mapped, with every page a frame touched.
A plain GTK window whose entry's cursor blinks keeps its pool the same way (0.2 MB touched), and a user style sheet
that drops every shadow, outline and image leaves tolva's 6.4 MB as it was: it comes with redrawing part of a window
under cairo on X, not from a widget of tolva's.
What the extra libraries cost before main (an empty program linked as each, 30 runs taking turns on cores 6,7): with
WebKit and GTK 68.6 ms, with gtkmm, giomm, glibmm, pangomm, cairomm and sigc++ as well 81.6, and with the FIDO,
speech, language-guess, archive, XTest, crypto, keyring, SQLite and public-suffix libraries on top 89.5; the FIDO
library alone (it brings the crypto library and udev) is about 3.5 ms, the others 0–2 ms each. The dynamic loader's
own start-up (LD_DEBUG=statistics) is 25 M cycles against the bare window's 22 M.
Later (load 4–8, taskset -c 6,7, 5 runs each, three pairs taking turns), before → after opening the FIDO, speech,
language-guess and archive libraries when their feature first runs instead of linking them (a first window now maps
none of them, nor udev through FIDO): first start → page loaded 1.16, 1.24, 1.15× → 1.15, 1.05, 1.13× (tolva
0.74–0.89 s → 0.79–0.81 s, bare 0.64–0.76 s); warm start 0.94–1.11× in both. Within this machine's noise at
that load. The crypto library is still linked: eight places use it, some through its headers' macros and
inline helpers.
Figures of 18 Dec 2026 (quiet machine, taskset -c 4,5, 7 runs each, the server without Nagle's delay, the bare
window in the same run), the tree of the day before → after that day's changes (the display opened without GL
where GL could only be software: GTK loaded the GLX driver and the software rasterizer to pick a visual, 65 ms
of the main thread under perf; the automation's answers no longer walk /proc for a page's process; the video
site's and the store's scripts in their sites only): first start → page loaded 1.15× → 1.08× (tolva 0.51 → 0.46 s, bare 0.44 and 0.43 s), warm start
1.11× → 0.99×. The engine still loads the rasterizer in the program for its own EGL display at the first load,
as it does in the bare window.
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_work  # noqa: E402


def children(pid, name):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                text = f.read()
        except OSError:
            continue
        comm = text[text.index("(") + 1:text.rindex(")")]
        ppid = int(text.rsplit(")", 1)[1].split()[1])
        if ppid == pid and comm.startswith(name):
            found.append(int(entry))
    return found


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def fresh(home):
    os.makedirs(os.path.join(home, "config", "Tolva"))
    for folder in ("data", "cache"):
        os.makedirs(os.path.join(home, folder))
    return dict(os.environ, XDG_DATA_HOME=os.path.join(home, "data"), XDG_CONFIG_HOME=os.path.join(home, "config"),
                XDG_CACHE_HOME=os.path.join(home, "cache"))


def bare(build, server, base, serial):
    """A bare window's first start on fresh folders: seconds from its start to the page's load event."""
    home = tempfile.mkdtemp(prefix="bare-first-")
    try:
        env = fresh(home)
        run = f"barefirst{serial}"
        started = time.monotonic()
        process = subprocess.Popen([os.path.join(build, "perf", "webkit_floor"), f"{base}/medium/{run}.html", "--hold"],
                                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        server.wait(run, 120)
        loaded = time.monotonic() - started
        process.terminate()
        process.wait(30)
        return {"page loaded, s after start": loaded}
    finally:
        shutil.rmtree(home, ignore_errors=True)


def bare_warm(build, server, base, serial):
    """A bare window started a second time on the same folders, handed the page again."""
    home = tempfile.mkdtemp(prefix="bare-warm-")
    try:
        env = fresh(home)
        run = f"barewarm{serial}"
        floor = os.path.join(build, "perf", "webkit_floor")
        subprocess.run([floor, f"{base}/medium/{run}.html"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120)
        server.wait(run, 10)
        started = time.monotonic()
        process = subprocess.Popen([floor, f"{base}/medium/{run}.html", "--hold"], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        own = server.wait(run, 120)
        loaded = time.monotonic() - started
        process.terminate()
        process.wait(30)
        return {"warm start → page loaded, s": loaded, "warm start, the page's own load event, ms": own}
    finally:
        shutil.rmtree(home, ignore_errors=True)


def tolva_warm(program, server, base, serial):
    """Tolva started a second time on the same folders: the page the first run had open is restored. The
    first run quits once its block list is compiled, as a person's first run would have."""
    home = tempfile.mkdtemp(prefix="tolva-warm-")
    try:
        probe = f"warm{os.getpid()}"
        env = window_work.tolva_folders(home, probe, {"welcomed": True})
        run = f"tolvawarm{serial}"
        process = subprocess.Popen([program, f"{base}/medium/{run}.html"], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        server.wait(run, 120)
        rules = os.path.join(home, "data", f"Tolva ({probe})", "Shield", "Rules")
        window_work.until(lambda: os.path.isdir(rules) and
                          any(n.startswith("ContentRuleList") for n in os.listdir(rules)), 120,
                          "the block list never compiled")
        time.sleep(1)  # the session's last write
        process.send_signal(signal.SIGTERM)
        process.wait(60)
        started = time.monotonic()
        process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        own = server.wait(run, 120)
        loaded = time.monotonic() - started
        process.send_signal(signal.SIGTERM)
        process.wait(60)
        return {"warm start → page loaded, s": loaded, "warm start, the page's own load event, ms": own}
    finally:
        shutil.rmtree(home, ignore_errors=True)


def tolva(program, server, base, serial):
    """Tolva's first start on fresh folders with the page to open, as a link handed to it: when the page has
    loaded and when the block-list compiler started; then a quit (SIGTERM) while the compiler still runs."""
    home = tempfile.mkdtemp(prefix="tolva-first-")
    try:
        probe = f"first{os.getpid()}"
        env = window_work.tolva_folders(home, probe, {"welcomed": True})
        support = os.path.join(home, "data", f"Tolva ({probe})")
        run = f"tolvafirst{serial}"
        started = time.monotonic()
        process = subprocess.Popen([program, f"{base}/medium/{run}.html"], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        compiler, compile_at = None, None

        def watch():
            nonlocal compiler, compile_at
            while process.poll() is None and compiler is None:
                found = children(process.pid, "tolva-rules")
                if found:
                    compiler, compile_at = found[0], time.monotonic() - started
                time.sleep(0.02)
        threading.Thread(target=watch, daemon=True).start()
        server.wait(run, 120)
        figures = {"page loaded, s after start": time.monotonic() - started}
        window_work.until(lambda: compiler is not None or process.poll() is not None, 120, "no compiler started")
        figures["compiler started, s after start"] = compile_at or float("nan")
        figures["compiler still running at the page's load"] = 1.0 if compiler and alive(compiler) else 0.0
        quit_at = time.monotonic()
        running = compiler and alive(compiler)
        process.send_signal(signal.SIGTERM)
        process.wait(60)
        if running:
            figures["quit during the compile, s"] = time.monotonic() - quit_at
            end = time.monotonic() + 10
            while alive(compiler) and time.monotonic() < end:
                time.sleep(0.02)
            figures["compiler ended, s after the quit (10: never)"] = time.monotonic() - quit_at
            shield = os.path.join(support, "Shield")
            left = [n for n in os.listdir(shield) if n.startswith("compiling-")] if os.path.isdir(shield) else []
            figures["copies of the list left behind"] = float(len(left))
        else:
            figures["quit, s"] = time.monotonic() - quit_at
        return figures
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(here, "build"))
    parser.add_argument("--tolva", help="the tolva to measure (default: the build's)")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    server = window_work.Server()
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}"
    program = args.tolva or os.path.join(args.build, "tolva")
    bares, tolvas = [], []
    for serial in range(args.runs):  # taking turns, so the machine's other work weighs on both alike
        bares.append(bare(args.build, server, base, serial))
        tolvas.append(tolva(program, server, base, serial))
        bares[-1].update(bare_warm(args.build, server, base, serial))
        tolvas[-1].update(tolva_warm(program, server, base, serial))
    for label, runs in (("bare window", bares), ("tolva", tolvas)):
        names = []
        for r in runs:
            names += [n for n in r if n not in names]
        for name in names:
            values = [r[name] for r in runs if name in r]
            print(f"{label + ', ' + name:60} median {statistics.median(values):7.2f}   "
                  f"all {' '.join(f'{v:.2f}' for v in values)}")
    ratio = (statistics.median(t["page loaded, s after start"] for t in tolvas) /
             statistics.median(b["page loaded, s after start"] for b in bares))
    print(f"{'first start → page loaded, tolva / bare window':60} {ratio:.2f}×")
    warm = (statistics.median(t["warm start → page loaded, s"] for t in tolvas) /
            statistics.median(b["warm start → page loaded, s"] for b in bares))
    print(f"{'warm start → page loaded, tolva / bare window':60} {warm:.2f}×")


if __name__ == "__main__":
    main()
