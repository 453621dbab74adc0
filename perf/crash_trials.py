#!/usr/bin/env python3
"""Crash trials: the real program in a test run, driven over the automation socket (tabs opened, moved
to other pages, closed, bookmarked with the real key, pages that land in the history), killed with SIGKILL
at a random moment and started again, over and over on the same folders.

After each kill it counts
  - unparsable files: a store file (*.json in the support folder) that does not parse, a temp file left
    beside one that the next start does not sweep, or a file the next start sets aside as unreadable
    (a temp file right after the kill is only counted: the kill came between a write and its rename);
  - lost items: what the files held when the program was killed (its last completed writes) that the
    next start does not give back: tabs not restored, history entries and bookmarks gone from the files;
  - late items: actions done more than `--window` seconds before the kill that had not reached the files
    (the saves' debounce windows are 1.2 s for the session and 1.5 s for the history). A bookmark is done
    when the key was pressed; a visit when the tab list first shows its page loaded (a loaded machine may
    take seconds to load a page, and a page not yet loaded is no visit yet).

Run it inside the test environment, niced:
    scripts/test-env.sh nice -n 19 python3 perf/crash_trials.py --trials 200
"""
import argparse
import http.server
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

from automation_socket import ask

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class Pages(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        name = self.path.strip("/").split("?")[0] or "index"
        body = f"<!doctype html><title>{name}</title><p>{name}</p>".encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def read_json(path):
    try:
        with open(path, "rb") as f:
            return json.loads(f.read())
    except FileNotFoundError:
        return None


class Trials:
    def __init__(self, args):
        self.args = args
        self.home = tempfile.mkdtemp(prefix="tolva-crash-")
        self.probe = f"crash{os.getpid()}"
        self.support = os.path.join(self.home, "data", f"Tolva ({self.probe})")
        self.socket = os.path.join(self.support, "bench.sock")
        config = os.path.join(self.home, "config", "Tolva")
        os.makedirs(config, exist_ok=True)
        for folder in ("cache", "data"):
            os.makedirs(os.path.join(self.home, folder), exist_ok=True)
        with open(os.path.join(config, f"app.tolva.browser.test.{self.probe}.json"), "w") as f:
            json.dump({"bench": True, "welcomed": True}, f)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Pages)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.base = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.rng = random.Random(args.seed)
        self.process = None
        self.serial = 0
        self.figures = {"trials": 0, "unparsable": 0, "tempAtKill": 0, "leftTemp": 0, "setAside": 0, "lostTabs": 0,
                        "lostHistory": 0, "lostBookmarks": 0, "late": 0, "actions": 0, "startFailures": 0, "ownEnds": 0}
        self.problems = []
        self.visits = {}  # url → when the tab list first showed it loaded (None until then)

    def start(self):
        env = dict(os.environ)
        env.update({"XDG_DATA_HOME": os.path.join(self.home, "data"), "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
                    "XDG_CACHE_HOME": os.path.join(self.home, "cache"), "TOLVA_PROBE": self.probe})
        try:
            os.unlink(self.socket)
        except FileNotFoundError:
            pass
        self.log = open(os.path.join(self.home, "program.log"), "ab")
        self.process = subprocess.Popen([self.args.program], env=env, stdout=self.log, stderr=self.log)
        deadline = time.time() + self.args.patience
        while time.time() < deadline:
            if self.process.poll() is not None:
                return False
            if os.path.exists(self.socket):
                try:
                    tabs = ask(self.socket, {"do": "tabs"}, 10)
                    if tabs and isinstance(tabs.get("tabs"), list) and tabs["tabs"]:
                        return True
                except (OSError, ValueError):
                    pass
            time.sleep(0.1)
        return False

    def kill(self):
        # A program that ended before the kill crashed (or quit) on its own: a fault of its own, counted.
        if self.process and self.process.poll() is not None:
            self.figures["ownEnds"] += 1
            self.problems.append(f"the program ended by itself ({self.process.returncode}) before a kill")
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
        if self.process:
            self.process.wait()
        self.process = None

    def user_tabs(self):
        answer = ask(self.socket, {"do": "tabs"}) or {}
        tabs = [t for t in answer.get("tabs", []) if not t.get("bench") and not t.get("shy")]
        now = time.time()
        for t in tabs:
            if t.get("url") in self.visits and self.visits[t["url"]] is None and not t.get("loading"):
                self.visits[t["url"]] = now
        return tabs

    def close(self, tab):
        """Closes a tab: over the socket when the automation opened it, else with the real key, as a person
        does (tabs restored from the session are the person's own, not the automation's)."""
        answer = ask(self.socket, {"do": "close", "id": tab["id"]}) or {}
        if "error" in answer:
            ask(self.socket, {"do": "select", "id": tab["id"]})
            subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+w"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=10)

    def page(self):
        self.serial += 1
        return f"{self.base}/p{self.serial}"

    # One action; returns what the files should come to hold (kind, url) once its write is done, if anything.
    def act(self):
        tabs = self.user_tabs()
        roll = self.rng.random()
        if roll < 0.35 or not tabs:
            url = self.page()
            ask(self.socket, {"do": "bookmark", "url": url, "new": True})
            return [("tab", url), ("history", url)]
        tab = self.rng.choice(tabs)
        if roll < 0.6:
            url = self.page()
            ask(self.socket, {"do": "go", "id": tab["id"], "url": url})
            return [("history", url)]
        if roll < 0.8 and len(tabs) > 1:
            self.close(tab)
            return []
        # Bookmark the current page with the real key, as a person does.
        ask(self.socket, {"do": "select", "id": tab["id"]})
        url = tab.get("url") or ""
        if url.startswith(self.base):
            subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+shift+b"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=10)
            return [("bookmark", url)]
        return []

    def on_disk(self, count=True):
        """What the store files hold: (tab urls, history urls, bookmark urls), and, when the program is not
        running (count), the files that do not parse and temp files left behind."""
        bad = []
        for name in sorted(os.listdir(self.support)):
            path = os.path.join(self.support, name)
            if count and ".tmp-" in name:
                self.figures["tempAtKill"] += 1
            if count and name.endswith(".json") and ".unreadable-" not in name and os.path.isfile(path):
                try:
                    read_json(path)
                except ValueError:
                    self.figures["unparsable"] += 1
                    bad.append(name)
        session = read_json(os.path.join(self.support, "session.json")) or {}
        tabs = [t.get("url") for t in session.get("tabs", [])]
        history = read_json(os.path.join(self.support, "history.json"))
        history_urls = set()
        if isinstance(history, list):
            history_urls = {h.get("url") for h in history if isinstance(h, dict)}
        elif isinstance(history, dict):
            for h in history.get("visits", history.get("entries", [])):
                if isinstance(h, dict):
                    history_urls.add(h.get("url"))
        bookmarks = set()

        def walk(nodes):
            for node in nodes if isinstance(nodes, list) else []:
                if isinstance(node, dict):
                    if node.get("url"):
                        bookmarks.add(node["url"])
                    walk(node.get("children"))
        doc = read_json(os.path.join(self.support, "bookmarks.json"))
        walk(doc if isinstance(doc, list) else (doc or {}).get("roots", []))
        return tabs, history_urls, bookmarks, bad

    def temps(self):
        return {n for n in os.listdir(self.support) if ".tmp-" in n}

    def set_aside(self):
        return {n for n in os.listdir(self.support) if ".unreadable-" in n}

    def run(self):
        if not self.start():
            print("the program did not start", file=sys.stderr)
            return 2
        reported = 0
        for trial in range(self.args.trials):
            acted = []  # (time answered, kind, url)
            end = time.time() + self.rng.uniform(0.2, self.args.longest)
            try:
                while time.time() < end:
                    for kind, url in self.act():
                        acted.append((time.time(), kind, url))
                        if kind == "history":
                            self.visits.setdefault(url, None)
                    self.figures["actions"] += 1
                    time.sleep(self.rng.uniform(0, 0.4))
            except (OSError, ValueError) as error:
                self.problems.append(f"trial {trial}: automation: {error}")
            killed_at = time.time()
            self.kill()
            self.figures["trials"] += 1
            tabs, history, bookmarks, bad = self.on_disk()
            if bad:
                self.problems.append(f"trial {trial}: bad files after the kill: {bad}")
            for answered, kind, url in acted:
                if kind == "history":
                    answered = self.visits.get(url)
                    if answered is None:
                        continue
                if killed_at - answered < self.args.window:
                    continue
                held = {"history": history, "bookmark": bookmarks}.get(kind)
                if held is not None and url not in held:
                    self.figures["late"] += 1
                    self.problems.append(f"trial {trial}: {kind} {url} answered {killed_at - answered:.1f} s before the kill, not written")
            aside_before = self.set_aside()
            temps_before = self.temps()
            if not self.start():
                self.figures["startFailures"] += 1
                self.problems.append(f"trial {trial}: no start after the kill")
                if not self.start():
                    break
            restored = None
            deadline = time.time() + self.args.patience
            while restored is None and time.time() < deadline:
                try:
                    restored = [t.get("url") for t in self.user_tabs()]
                except (OSError, ValueError):
                    time.sleep(1)
            if restored is None:
                self.figures["startFailures"] += 1
                self.problems.append(f"trial {trial}: no answer after the start")
                self.kill()
                if not self.start():
                    break
                continue
            for url in tabs:
                if url not in restored:
                    self.figures["lostTabs"] += 1
                    self.problems.append(f"trial {trial}: tab {url} in session.json, not restored")
            # The files after the start still hold everything they held at the kill.
            _, history_after, bookmarks_after, _ = self.on_disk(count=False)
            # A full history drops its lightest entries on purpose: only a history short of its cap counts.
            lost_h = history - history_after if len(history) < 1900 else set()
            lost_b = bookmarks - bookmarks_after
            self.figures["lostHistory"] += len(lost_h)
            self.figures["lostBookmarks"] += len(lost_b)
            if lost_h or lost_b:
                self.problems.append(f"trial {trial}: lost history {sorted(lost_h)} bookmarks {sorted(lost_b)}")
            left = temps_before & self.temps()
            if left:
                self.figures["leftTemp"] += len(left)
                self.problems.append(f"trial {trial}: temp files not swept at start: {sorted(left)}")
            new_aside = self.set_aside() - aside_before
            if new_aside:
                self.figures["setAside"] += len(new_aside)
                self.problems.append(f"trial {trial}: set aside at start: {sorted(new_aside)}")
            # Keep the run's size steady: too many tabs slow every start.
            try:
                for _ in range(20):
                    tabs = self.user_tabs()
                    if len(tabs) <= 8:
                        break
                    self.close(tabs[0])
                    time.sleep(0.2)
            except (OSError, ValueError):
                pass
            print(f"after {trial + 1} trials: {json.dumps(self.figures)}", flush=True)
            for problem in self.problems[reported:]:
                print(problem, flush=True)
            reported = len(self.problems)
        self.kill()
        self.server.shutdown()
        print(json.dumps(self.figures))
        for problem in self.problems[:50]:
            print(problem)
        if not self.args.keep:
            shutil.rmtree(self.home, ignore_errors=True)
        failed = sum(self.figures[k] for k in ("unparsable", "leftTemp", "setAside", "lostTabs", "lostHistory",
                                                 "lostBookmarks", "late", "startFailures", "ownEnds"))
        return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--trials", type=int, default=200)
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "tolva"))
    parser.add_argument("--longest", type=float, default=6.0, help="longest run before a kill, seconds")
    parser.add_argument("--window", type=float, default=3.0, help="seconds an answered action may take to reach the files")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--patience", type=float, default=180, help="seconds a start may take on a loaded machine")
    parser.add_argument("--keep", action="store_true", help="keep the folders for a look afterwards")
    args = parser.parse_args()
    return Trials(args).run()


if __name__ == "__main__":
    sys.exit(main())
