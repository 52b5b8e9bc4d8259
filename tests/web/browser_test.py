#!/usr/bin/env python3
"""The browser flavour in headless Chromium, against the native game built from the same tree.

  1. The autopilot plays three levels in the page (?bot=1&levels=3&seed=1); the three level-end
     summary lines on the console are the ones the native headless runner prints for that seed.
  2. The page reloaded keeps the level and the coins the first page ended with.
  3. A damaged store in local storage is reported, set aside and replaced; the game still starts.
  4. Running levels drawn by WebGL 2 (SwiftShader) match the native offscreen screenshots of the
     same frames within rasteriser differences, which are measured and printed: the first level on
     its bright theme and level 6 on its dark one (models, sky gradient, fog, labels).
With --figures it also prints the page's figures: download size, time to first frame, and frame
times with 500 and 2,000 members.

Usage: browser_test.py --web build/web --native build/release/app/cellstorm --content content
"""

import argparse
import gzip
import http.server
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chromium  # noqa: E402

# One wall-clock start for both, so spawners and cooldowns see the same times.
CLOCK = "12/18/2024 21:05:07"
LEVELS = 3
SEED = 1
SHOT_FRAMES = 560
SHOT_SCENARIO = "start-and-steer"
SHOT_LEVELS = (1, 6)
# The page draws every 4th of the frames (the native screenshot draws each): the picture depends on
# the game's state only.
SHOT_SPEED = 4
# Rasteriser differences allowed between Mesa's llvmpipe and SwiftShader (channel values 0..255).
MAX_MEAN_DIFFERENCE = 1.5
MAX_FAR_SHARE = 0.005

results = []
last_check = [time.time()]


def check(name, ok, detail=""):
    results.append(ok)
    now = time.time()
    took, last_check[0] = now - last_check[0], now
    print(f"{'ok  ' if ok else 'FAIL'} {name} ({took:.0f} s)" + (f": {detail}" if detail else ""), flush=True)
    return ok


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def end_headers(self):
        # Every test page loads afresh.
        self.send_header("Cache-Control", "no-store")
        super().end_headers()


def serve(folder):
    handler = lambda *a, **k: QuietHandler(*a, directory=folder, **k)  # noqa: E731
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def native_summary(native, content, data_dir):
    out = subprocess.run([native, "--headless", "--bot", "--levels", str(LEVELS), "--seed", str(SEED),
                          "--clock-start", CLOCK, "--content", content, "--data-dir", data_dir],
                         check=True, capture_output=True, text=True, timeout=600).stdout
    return [line for line in out.splitlines() if line.startswith("level ")]


def native_screenshot(native, content, examples, level, data_dir, png):
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")
    subprocess.run([native, "--screenshot", png, "--frames", str(SHOT_FRAMES), "--scenario",
                    os.path.join(examples, SHOT_SCENARIO + ".json"), "--level", str(level),
                    "--content", content, "--data-dir", data_dir],
                   check=True, env=env, timeout=600, stdout=subprocess.DEVNULL)
    with open(png, "rb") as f:
        return chromium.read_png(f.read())


def progress(line):
    # "web: progress at the end: level 3, coins 7208" -> "level 3, coins 7208"
    return line.split(": ", 2)[2] if line else None


def open_page(browser, base, params, until, timeout):
    browser.navigate(base + "?" + urllib.parse.urlencode(params))
    return browser.wait_for_console(lambda l: l.startswith(until) or l.startswith("cellstorm:"), timeout)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--web", required=True)
    parser.add_argument("--native", required=True)
    parser.add_argument("--content", required=True)
    parser.add_argument("--examples", required=True)
    parser.add_argument("--chromium", default="chromium")
    parser.add_argument("--figures", action="store_true")
    parser.add_argument("--keep", action="store_true", help="keep the pictures (and the work folder) after a pass")
    parser.add_argument("--speed", type=int, default=16, help="game frames per drawn frame for the bot")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="cellstorm-web-test-")
    server = serve(args.web)
    base = f"http://127.0.0.1:{server.server_address[1]}/cellstorm.html"
    browser = chromium.Chromium(args.chromium)
    try:
        browser.set_viewport(540, 960)
        last_check[0] = time.time()
        expected = native_summary(args.native, args.content, os.path.join(work, "native-run"))

        # 1. Three levels by the autopilot.
        started = time.time()
        end = open_page(browser, base, {"bot": 1, "levels": LEVELS, "seed": SEED, "clock": CLOCK,
                                        "speed": args.speed}, "web: progress at the end", 900)
        played = [l for l in browser.console if l.startswith("level ")]
        check("the autopilot's three levels in the page end as the native runner's",
              end is not None and played == expected and len(expected) == LEVELS,
              f"{time.time() - started:.0f} s in the page\n  page:   " + "\n          ".join(played) +
              "\n  native: " + "\n          ".join(expected))
        kept = progress(end)

        # 2. A reload keeps the progress.
        start = open_page(browser, base, {"frames": 10}, "web: frames done", 120)
        at_start = progress(next((l for l in browser.console if l.startswith("web: progress at the start")), None))
        check("a reload keeps the level and the coins",
              start is not None and kept is not None and at_start == kept and not kept.startswith("level 1,"),
              f"before: {kept}; after the reload: {at_start}")

        # 3. A damaged store: reported, set aside, replaced.
        damaged = '{"format":"cellstorm-prefs","version":1,"values":{"Level":3,"Poi'
        browser.evaluate(f"localStorage.setItem('cellstorm.prefs', {damaged!r})")
        start = open_page(browser, base, {"frames": 10}, "web: frames done", 120)
        reported = any("is damaged" in l and "cellstorm.prefs.damaged-1" in l for l in browser.console)
        aside = browser.evaluate("localStorage.getItem('cellstorm.prefs.damaged-1')")
        at_start = progress(next((l for l in browser.console if l.startswith("web: progress at the start")), None))
        check("a damaged store is reported, set aside and replaced",
              start is not None and reported and aside == damaged and at_start == "level 1, coins 0",
              f"reported: {reported}, kept aside: {aside == damaged}, fresh progress: {at_start}")

        # 4. The same frames drawn natively and in the page.
        for level in SHOT_LEVELS:
            browser.evaluate("localStorage.clear()")
            params = {"scenario": SHOT_SCENARIO, "frames": SHOT_FRAMES, "level": level, "speed": SHOT_SPEED}
            done = open_page(browser, base, params, "web: frames done", 300)
            png = browser.screenshot(0, 0, 540, 960)
            with open(os.path.join(work, f"page-level{level}.png"), "wb") as f:
                f.write(png)
            native = native_screenshot(args.native, args.content, args.examples, level,
                                       os.path.join(work, f"native-shot{level}"),
                                       os.path.join(work, f"native-level{level}.png"))
            mean, far = chromium.compare_pictures(chromium.read_png(png), native) if done else (255.0, 1.0)
            check(f"level {level} running in the page looks like the native frame",
                  done is not None and mean <= MAX_MEAN_DIFFERENCE and far <= MAX_FAR_SHARE,
                  f"mean difference {mean:.2f} of 255 per channel, {far * 100:.2f} % of pixels differ by "
                  f"more than 48 (allowed {MAX_MEAN_DIFFERENCE}, {MAX_FAR_SHARE * 100:.1f} %); pictures in {work}")

        if args.figures:
            figures(browser, base, args.web)
    finally:
        browser.close()
        server.shutdown()
    failed = results.count(False)
    if failed == 0 and not args.figures and not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    print(f"web: {results.count(True)} passed, {failed} failed")
    return 1 if failed else 0


def figures(browser, base, web):
    sizes = []
    for name in ("cellstorm.wasm", "cellstorm.data", "cellstorm.js", "cellstorm.html"):
        with open(os.path.join(web, name), "rb") as f:
            raw = f.read()
        sizes.append((name, len(raw), len(gzip.compress(raw, 9))))
    for name, raw, packed in sizes:
        print(f"figure: {name}: {raw / 1e6:.2f} MB, {packed / 1e6:.2f} MB gzip -9")
    print(f"figure: download in all: {sum(s[2] for s in sizes) / 1e6:.2f} MB gzip -9")
    firsts = []
    for _ in range(3):
        browser.evaluate("try { localStorage.clear(); } catch (e) {}")
        open_page(browser, base, {"frames": 5}, "web: frames done", 120)
        line = next((l for l in browser.console if l.startswith("web: first frame at")), "")
        firsts.append(int(line.split()[4]) if line else -1)
    print(f"figure: first frame at {sorted(firsts)[1]} ms after navigation (median of 3: {firsts})")
    for members in (500, 2000):
        browser.evaluate("try { localStorage.clear(); } catch (e) {}")
        open_page(browser, base, {"members": members}, "web: benchmark done", 300)
        print("figure: " + next((l for l in browser.console if l.startswith("web: frame time")), "no figure"))


if __name__ == "__main__":
    sys.exit(main())
