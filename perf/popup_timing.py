#!/usr/bin/env python3
"""How soon an extension's popup shows its page after a real click, for extensions unpacked from folders
(Debian's uBlock Origin, Privacy Badger and KeePassXC-Browser by default, those of them installed).

For each extension a tolva of its own loads it, pins its button and shows a local page; then, round by
round, the pointer rests on the button for 0.6 s (as a person's does before clicking), xdotool clicks, and
the screen is grabbed every 50 ms for 2 s. The popup counts as shown at the first grab in which more than
1 % of its frame, the spinner's place in the middle left out, is not plain white. Printed per extension: the
median and the worst time from the click to that grab, and how many rounds showed nothing within 2 s.
With --shots DIR, the grabs of the first round at 0.3 s and 1 s after the click are kept there as PNG.
Run it inside the test environment (needs xdotool and ImageMagick's import):
    scripts/test-env.sh python3 perf/popup_timing.py [--build build] [--rounds 5] [--shots DIR] [FOLDER...]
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

from automation_socket import ask
from window_work import tolva_folders, until

DEFAULTS = ["/usr/share/chromium/extensions/ublock-origin", "/usr/share/webext/privacy-badger",
            "/usr/share/chromium/extensions/keepassxc-browser"]
PAGE = b"<!doctype html><title>Local</title><h1>A local page</h1><p id=ad_banner>Advert</p>"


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
    """The share of the popup's pixels that are not its white ground, its centre (where the spinner turns)
    left out."""
    cx, cy = width // 2, height // 2
    out = subprocess.run(["convert", path, "-fill", "white", "-draw", f"rectangle {cx - 20},{cy - 20} {cx + 20},{cy + 20}",
                          "-fuzz", "3%", "-fill", "black", "+opaque", "white", "-format", "%[fx:mean]", "info:"],
                         capture_output=True, text=True, check=False)
    try:
        return 1 - float(out.stdout.strip())
    except ValueError:
        return 0


class Run:
    def __init__(self, program, folder, base):
        self.home = tempfile.mkdtemp(prefix="popup-timing-")
        probe = f"popup{os.getpid()}"
        support = os.path.join(self.home, "data", f"Tolva ({probe})")
        self.socket = os.path.join(support, "bench.sock")
        env = tolva_folders(self.home, probe, {"bench": True, "welcomed": True})
        self.log = open(os.path.join(self.home, "tolva.log"), "wb")
        self.process = subprocess.Popen([program], env=env, stdout=self.log, stderr=self.log)
        until(lambda: os.path.exists(self.socket) and (self.ask({"do": "tabs"}) or {}).get("tabs"), 120,
              "no automation socket")
        self.tab = self.ask({"do": "tabs"})["tabs"][0]["id"]
        self.ask({"do": "ext-answer", "answer": "yes"})
        self.ask({"do": "ext-folder", "path": folder})

        def settled():
            listed = (self.ask({"do": "extensions"}) or {}).get("extensions") or []
            if len(listed) != 1 or not listed[0].get("loaded") or listed[0].get("background") != "running":
                return False
            self.id = listed[0]["id"]
            return True
        until(settled, 180, "the extension never ran")
        time.sleep(5)  # one that reloads itself on its first start has done so
        until(settled, 180, "the extension never ran again")
        self.ask({"do": "ext-pin", "id": self.id, "on": True})
        self.ask({"do": "go", "id": self.tab, "url": base})
        time.sleep(2)
        window = xdotool("search", "--onlyvisible", "--name", ".").split()
        geometry = dict(line.split("=") for line in xdotool("getwindowgeometry", "--shell", window[0]).split())
        probe = self.ask({"do": "probe"})
        frame = next(w["frame"] for w in probe["windows"] if w.get("kind") == "GtkApplicationWindow")
        inset = (int(geometry["WIDTH"]) - frame[2]) // 2
        self.origin = (int(geometry["X"]) + inset, int(geometry["Y"]) + inset)
        button = next(b for b in probe["extensionButtons"] if b["id"] == self.id)["frame"]
        self.button = (self.origin[0] + button[0] + button[2] // 2, self.origin[1] + button[1] + button[3] // 2)
        self.label = next(b for b in probe["extensionButtons"] if b["id"] == self.id).get("label", self.id)

    def ask(self, request):
        try:
            return ask(self.socket, request, 30)
        except (OSError, ValueError):
            return None

    # Seconds from the click to the first grab showing the page, or None; the grabs at 0.3 s and 1 s kept.
    def round(self, shots, name):
        xdotool("mousemove", "5", "300")
        time.sleep(1)
        xdotool("mousemove", str(self.button[0]), str(self.button[1]))
        time.sleep(0.6)
        # The popup hangs under the button: the region below it, wide enough for any popup.
        box = (max(0, self.button[0] - 820), self.button[1] + 10, 840, 640)
        clicked = time.monotonic()
        xdotool("click", "1")
        shown = None
        kept = {0.3: False, 1.0: False}
        folder = tempfile.mkdtemp(prefix="grabs-", dir=self.home)
        n = 0
        while time.monotonic() - clicked < 2.0:
            n += 1
            path = os.path.join(folder, f"{n}.png")
            at = time.monotonic() - clicked
            grab(path, box)
            popup = (self.ask({"do": "probe"}) or {}).get("extensionPopup")
            if shown is None and isinstance(popup, dict) and isinstance(popup.get("frame"), list):
                f = popup["frame"]
                inner = os.path.join(folder, f"{n}-popup.png")
                subprocess.run(["convert", path, "-crop",
                                f"{f[2]}x{f[3]}+{self.origin[0] + f[0] - box[0]}+{self.origin[1] + f[1] - box[1]}",
                                "+repage", inner], check=False, capture_output=True)
                if inked(inner, f[2], f[3]) > 0.01:
                    shown = at
            for when in kept:
                if shots and not kept[when] and at >= when:
                    shutil.copy(path, os.path.join(shots, f"{name}-{when:.1f}s.png"))
                    kept[when] = True
            time.sleep(0.05)
        self.ask({"do": "ext-press", "id": self.id})
        time.sleep(1)
        return shown

    def stop(self):
        self.process.terminate()
        self.process.wait(30)
        shutil.rmtree(self.home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--shots")
    parser.add_argument("folders", nargs="*")
    args = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Pages)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}/page.html"
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
    for folder in args.folders or [f for f in DEFAULTS if os.path.exists(os.path.join(f, "manifest.json"))]:
        run = Run(os.path.join(args.build, "tolva"), folder, base)
        try:
            name = os.path.basename(folder.rstrip("/"))
            times = [run.round(args.shots if i == 0 else None, name) for i in range(args.rounds)]
            seen = [t for t in times if t is not None]
            print(f"{run.label}: shown in {len(seen)} of {len(times)}; median "
                  f"{statistics.median(seen) * 1000:.0f} ms, worst {max(seen) * 1000:.0f} ms" if seen else
                  f"{run.label}: never shown within 2 s", flush=True)
        finally:
            run.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
