#!/usr/bin/env python3
"""How soon an extension's popup shows its page after a real click, for extensions unpacked from folders
(by default a simple popup made here, and Debian's uBlock Origin, Privacy Badger and KeePassXC-Browser,
those of them installed).

For each extension a tolva of its own loads it, pins its button and shows a local page; then, round by
round, the pointer is elsewhere for 6 s (--away), then rests on the button for 0.6 s (--rest; as a person's
does before clicking), xdotool presses and lets go 0.08 s later (--hold), and from the press the screen is
grabbed as fast as it can be for 2 s. The popup counts as shown at the first grab
in which more than 1 % of its frame, the spinner's place in the middle left out, differs from its ground
(the colour most of it has, so an empty panel of the page's background colour is not shown content).
Printed per extension: the median and the worst time from the press to that grab, each round's time, and
how many rounds showed nothing within 2 s.
With --shots DIR, the grabs of the first round at 0.3 s and 1 s after the click are kept there as PNG.
Run it inside the test environment (needs xdotool and ImageMagick's import):
    scripts/test-env.sh python3 perf/popup_timing.py [--build build] [--rounds 5] [--shots DIR] [FOLDER|simple...]
"""
import argparse
import http.server
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from automation_socket import ask
from window_work import tolva_folders, until

DEFAULTS = ["/usr/share/chromium/extensions/ublock-origin", "/usr/share/webext/privacy-badger",
            "/usr/share/chromium/extensions/keepassxc-browser"]
PAGE = b"<!doctype html><title>Local</title><h1>A local page</h1><p id=ad_banner>Advert</p>"
# A popup that shows what its file holds, to compare with: text and a coloured block, no scripts.
SIMPLE = {
    "manifest.json": '{"manifest_version": 3, "name": "Simple Popup", "version": "1.0",'
                     ' "action": {"default_title": "Simple Popup", "default_popup": "popup.html"}}',
    "popup.html": "<!doctype html><title>Simple</title><body style='margin:8px;width:240px'>"
                  "<h3>A simple popup</h3><p>Its page is all in its file.</p>"
                  "<div style='height:40px;background:#0a7d2c'></div>",
}


class Pages(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(PAGE)))
        self.end_headers()
        self.wfile.write(PAGE)

    def log_message(self, *args):
        pass


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, check=False).stdout


def grab(path, box):
    x, y, w, h = box
    subprocess.run(["import", "-silent", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", path],
                   check=False, capture_output=True)


def inked(path, width, height):
    """The share of the popup's pixels that differ from its ground (the colour most of them have: white,
    or the grey of a page that has painted its background and not yet its content), its centre (where the
    spinner turns) left out."""
    cx, cy = width // 2, height // 2
    out = subprocess.run(["convert", path, "-format", "%c", "histogram:info:"], capture_output=True, text=True,
                         check=False)
    ground = None
    most = -1
    for line in out.stdout.splitlines():
        count, _, rest = line.strip().partition(":")
        colour = rest.split("#", 1)[-1][:6] if "#" in rest else None
        if colour and count.isdigit() and int(count) > most:
            most, ground = int(count), colour
    if ground is None:
        return 0
    out = subprocess.run(["convert", path, "-fill", f"#{ground}", "-draw",
                          f"rectangle {cx - 20},{cy - 20} {cx + 20},{cy + 20}", "-fuzz", "3%", "-fill", "black",
                          "+opaque", f"#{ground}", "-format", "%[fx:mean]", "info:"],
                         capture_output=True, text=True, check=False)
    try:
        return 1 - float(out.stdout.strip())
    except ValueError:
        return 0


class Run:
    def __init__(self, program, folder, base, restart=False, settings=None):
        self.home = tempfile.mkdtemp(prefix="popup-timing-")
        self.program = program
        self.probe = f"popup{os.getpid()}"
        support = os.path.join(self.home, "data", f"Tolva ({self.probe})")
        self.socket = os.path.join(support, "bench.sock")
        self.settings = dict({"bench": True, "welcomed": True}, **(settings or {}))
        self.log = open(os.path.join(self.home, "tolva.log"), "wb")
        self.start()
        self.ask({"do": "ext-answer", "answer": "yes"})
        self.ask({"do": "ext-folder", "path": folder})

        with open(os.path.join(folder, "manifest.json")) as f:
            running = "running" if "background" in json.load(f) else ""

        def settled():
            listed = (self.ask({"do": "extensions"}) or {}).get("extensions") or []
            if len(listed) != 1 or not listed[0].get("loaded") or listed[0].get("background") != running:
                return False
            self.id = listed[0]["id"]
            return True
        until(settled, 180, "the extension never ran")
        time.sleep(5)  # one that reloads itself on its first start has done so
        until(settled, 180, "the extension never ran again")
        if restart:
            # As a person meets it: installed on an earlier day, the program started afresh.
            self.ask({"do": "ext-pin", "id": self.id, "on": True})
            self.process.terminate()
            self.process.wait(30)
            self.start()
            until(settled, 180, "the extension never ran after the restart")
        self.ask({"do": "ext-pin", "id": self.id, "on": True})
        self.ask({"do": "go", "id": self.tab, "url": base})
        time.sleep(2)
        window = xdotool("search", "--onlyvisible", "--name", ".").split()
        geometry = dict(line.split("=") for line in xdotool("getwindowgeometry", "--shell", window[0]).split())
        probe = self.ask({"do": "probe"})
        frame = next(w["frame"] for w in probe["windows"] if w.get("kind") == "GtkApplicationWindow")
        inset = (int(geometry["WIDTH"]) - frame[2]) // 2
        self.origin = (int(geometry["X"]) + inset, int(geometry["Y"]) + inset)
        self.screen = tuple(int(v) for v in xdotool("getdisplaygeometry").split())
        button = next(b for b in probe["extensionButtons"] if b["id"] == self.id)["frame"]
        self.button = (self.origin[0] + button[0] + button[2] // 2, self.origin[1] + button[1] + button[3] // 2)
        self.label = next(b for b in probe["extensionButtons"] if b["id"] == self.id).get("label", self.id)

    def start(self):
        # The settings file is written once: the program keeps its own state there too.
        if not hasattr(self, "env"):
            self.env = tolva_folders(self.home, self.probe, self.settings)
        self.process = subprocess.Popen([self.program], env=self.env, stdout=self.log, stderr=self.log)
        until(lambda: os.path.exists(self.socket) and (self.ask({"do": "tabs"}) or {}).get("tabs"), 120,
              "no automation socket")
        self.tab = self.ask({"do": "tabs"})["tabs"][0]["id"]

    def ask(self, request):
        try:
            return ask(self.socket, request, 30)
        except (OSError, ValueError):
            return None

    # Seconds from the press to the first grab showing the page, or None; the grabs at 0.3 s and 1 s kept.
    # The grabs are taken as fast as they come and looked at once the 2 s are over, so that looking does
    # not space them out.
    def round(self, shots, name, rest, keep, away, hold):
        xdotool("mousemove", "5", "300")
        time.sleep(away)
        xdotool("mousemove", str(self.button[0]), str(self.button[1]))
        time.sleep(rest)
        # The popup hangs under the button: the band below it, across the screen.
        box = (0, self.button[1] + 10, self.screen[0], min(640, self.screen[1] - self.button[1] - 10))
        # Pressed and let go as a finger does, the grabs starting at once; times count from the press.
        clicked = time.monotonic()
        click = subprocess.Popen(["xdotool", "mousedown", "1", "sleep", str(hold), "mouseup", "1"])
        folder = tempfile.mkdtemp(prefix="grabs-", dir=self.home)
        grabs = []
        while time.monotonic() - clicked < 2.0:
            path = os.path.join(folder, f"{len(grabs)}.png")
            at = time.monotonic() - clicked
            grab(path, box)
            popup = (self.ask({"do": "probe"}) or {}).get("extensionPopup")
            grabs.append((at, path, popup))
        click.wait()
        shown = None
        for at, path, popup in grabs:
            if isinstance(popup, dict) and isinstance(popup.get("frame"), list):
                f = popup["frame"]
                inner = path[:-4] + "-popup.png"
                subprocess.run(["convert", path, "-crop",
                                f"{f[2]}x{f[3]}+{self.origin[0] + f[0] - box[0]}+{self.origin[1] + f[1] - box[1]}",
                                "+repage", inner], check=False, capture_output=True)
                if inked(inner, f[2], f[3]) > 0.01:
                    shown = at
                    break
        for when in (0.3, 1.0):
            if shots:
                path = next((p for at, p, _ in grabs if at >= when), grabs[-1][1])
                shutil.copy(path, os.path.join(shots, f"{name}-{when:.1f}s.png"))
        if keep:
            os.makedirs(keep, exist_ok=True)
            for at, path, _ in grabs:
                shutil.copy(path, os.path.join(keep, f"{name}-{len(os.listdir(keep)):03d}-{at * 1000:04.0f}ms.png"))
        shutil.rmtree(folder, ignore_errors=True)
        # Closed with the pointer away, as a person closes it by clicking elsewhere: a pointer left on the
        # button would come onto it again as the popup goes and make the next page long before the rest.
        xdotool("mousemove", "5", "300")
        self.ask({"do": "ext-press", "id": self.id})
        time.sleep(1)
        return shown

    def stop(self):
        self.process.terminate()
        self.process.wait(30)
        shutil.rmtree(self.home, ignore_errors=True)


def simple_extension(under):
    folder = os.path.join(under, "simple-popup")
    os.makedirs(folder, exist_ok=True)
    for name, text in SIMPLE.items():
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
    return folder


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--rest", type=float, default=0.6, help="seconds the pointer rests on the button")
    parser.add_argument("--away", type=float, default=6, help="seconds the pointer is elsewhere before")
    parser.add_argument("--hold", type=float, default=0.08, help="seconds the button is held down")
    parser.add_argument("--shots")
    parser.add_argument("--keep", help="a folder to keep every grab of every round in")
    parser.add_argument("--restart", action="store_true", help="start the program again once installed")
    parser.add_argument("--sidebar", action="store_true", help="the tabs in the sidebar")
    parser.add_argument("folders", nargs="*")
    args = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Pages)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}/page.html"
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
    made = tempfile.mkdtemp(prefix="popup-simple-")
    folders = [simple_extension(made) if f == "simple" else f for f in args.folders] or [simple_extension(made)] + [
        f for f in DEFAULTS if os.path.exists(os.path.join(f, "manifest.json"))]
    try:
        for folder in folders:
            run = Run(os.path.join(args.build, "tolva"), folder, base, args.restart,
                      {"sidebar": True} if args.sidebar else None)
            try:
                name = os.path.basename(folder.rstrip("/"))
                times = [run.round(args.shots if i == 0 else None, name, args.rest, args.keep, args.away, args.hold)
                         for i in range(args.rounds)]
                seen = [t for t in times if t is not None]
                each = " ".join("-" if t is None else f"{t * 1000:.0f}" for t in times)
                print(f"{run.label}: shown in {len(seen)} of {len(times)}; median "
                      f"{statistics.median(seen) * 1000:.0f} ms, worst {max(seen) * 1000:.0f} ms (ms: {each})"
                      if seen else f"{run.label}: never shown within 2 s", flush=True)
            finally:
                run.stop()
    finally:
        shutil.rmtree(made, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
