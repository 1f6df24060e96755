#!/usr/bin/env python3
"""The sample games in Debian's Chromium, measured as play_bench measures the program.

The player's own page (player.html and the files beside it: the same Ruffle build and
configuration) and the movies are served on 127.0.0.1; Chromium shows them in an application window of the docked
player's size, or full screen. Its processor time is that of Chromium and every process below it,
in % of one core; its frames are counted in the page by bench/frame_counter.js, and the page sends
its counts to the server twice a second. Run on a display with a window manager
(bench/run_play_bench.sh). Figures only; this is not a test.

    chromium_play.py --player DIR --movie TITLE=PATH [--movie ...] [--seconds S]
"""

import argparse
import http.server
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))

# What the player's page (player.html) gets before its end: the frame counter, the movie, and a
# report of the counts to the server twice a second.
BENCH_SCRIPT = """<script src="frame_counter.js"></script>
<script>
  gamebox.load(new URL("movie.swf", location.href).href, 1, "high", false);
  setInterval(() => {
    const counts = frameCounter.read();
    counts.shown = pageBridge.last === "shown 1";
    fetch("/report", { method: "POST", body: JSON.stringify(counts) });
  }, 500);
</script>
"""


class Server(http.server.ThreadingHTTPServer):
    latest = None


class Handler(http.server.SimpleHTTPRequestHandler):
    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        self.server.latest = json.loads(self.rfile.read(length))
        self.send_response(204)
        self.end_headers()

    def log_message(self, *args):
        pass


def cpu_seconds(root):
    """Processor time of root and every process below it, in seconds."""
    ticks = os.sysconf("SC_CLK_TCK")
    parents, times = {}, {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as stat:
                text = stat.read()
        except OSError:
            continue
        fields = text[text.rfind(")") + 2:].split()
        parents[int(name)] = int(fields[1])
        times[int(name)] = (int(fields[11]) + int(fields[12])) / ticks
    total = 0.0
    for pid in times:
        up = pid
        while up > 1 and up != root:
            up = parents.get(up, 0)
        if up == root:
            total += times[pid]
    return total


def wait_for(predicate, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.1)
    return False


def key(name):
    subprocess.run(["xdotool", "key", name], check=False)


def measure(server, chromium, label, seconds, playing):
    time.sleep(1)
    before, cpu_before, start = server.latest, cpu_seconds(chromium.pid), time.monotonic()
    if playing:
        turns = ["Up", "Right", "Down", "Left"]
        n = 0
        while time.monotonic() - start < seconds:
            key(turns[n % 4])
            n += 1
            time.sleep(0.7)
    else:
        time.sleep(seconds)
    cpu = cpu_seconds(chromium.pid) - cpu_before
    elapsed = time.monotonic() - start
    time.sleep(0.6)  # the page's next report
    after = server.latest
    page_seconds = (after["at"] - before["at"]) / 1000
    fps = (after["frames"] - before["frames"]) / page_seconds if page_seconds > 0 else 0
    rate = after["rate"] or 0
    share = 100 * fps / rate if rate else 0
    print(f"  {label:<24} cpu {100 * cpu / elapsed:6.1f} %   frames {fps:5.1f}/s of "
          f"{rate:4.1f} ({share:5.1f} %)  drawn with {after.get('drawing') or '-'}", flush=True)


def play(server, folder, chromium_path, title, movie, seconds, size, full):
    shutil.copyfile(movie, os.path.join(folder, "movie.swf"))
    server.latest = None
    profile = tempfile.mkdtemp(prefix="chromium-play-")
    url = f"http://127.0.0.1:{server.server_address[1]}/page.html"
    args = [chromium_path, f"--user-data-dir={profile}", "--no-first-run",
            "--no-default-browser-check", "--disable-background-networking",
            "--autoplay-policy=no-user-gesture-required", f"--app={url}"] + os.environ.get("CHROMIUM_EXTRA", "").split()
    args += ["--start-fullscreen"] if full else [f"--window-size={size}"]
    if os.geteuid() == 0:
        args.append("--no-sandbox")
    chromium = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
    try:
        mode = "full screen" if full else f"window {size}"
        if not wait_for(lambda: server.latest is not None and server.latest.get("shown"), 60):
            print(f"{title} ({mode}): not shown within 60 s", flush=True)
            return False
        print(f"{title} in Chromium, {mode}:", flush=True)
        measure(server, chromium, "start screen", seconds, False)
        key("space")
        measure(server, chromium, "playing", seconds, True)
        return True
    finally:
        os.killpg(chromium.pid, signal.SIGTERM)
        try:
            chromium.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(chromium.pid, signal.SIGKILL)
        shutil.rmtree(profile, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--player", required=True, help="folder with player.html and ruffle/")
    parser.add_argument("--movie", action="append", required=True, metavar="TITLE=PATH")
    parser.add_argument("--seconds", type=int, default=10)
    parser.add_argument("--size", default="640,480", help="the window's size, docked")
    parser.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    options = parser.parse_args()

    folder = tempfile.mkdtemp(prefix="chromium-page-")
    try:
        player = os.path.abspath(options.player)
        for name in os.listdir(player):
            if name != "player.html":
                os.symlink(os.path.join(player, name), os.path.join(folder, name))
        shutil.copyfile(os.path.join(HERE, "frame_counter.js"),
                        os.path.join(folder, "frame_counter.js"))
        with open(os.path.join(player, "player.html"), encoding="utf-8") as page:
            html = page.read()
        if "</body>" not in html:
            raise SystemExit(f"no </body> in {player}/player.html")
        with open(os.path.join(folder, "page.html"), "w", encoding="utf-8") as page:
            page.write(html.replace("</body>", BENCH_SCRIPT + "</body>"))
        handler = lambda *args: Handler(*args, directory=folder)  # noqa: E731
        server = Server(("127.0.0.1", 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        ok = True
        for entry in options.movie:
            title, _, path = entry.partition("=")
            for full in (False, True):
                ok = play(server, folder, options.chromium, title, path, options.seconds,
                          options.size, full) and ok
        server.shutdown()
        return 0 if ok else 1
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
