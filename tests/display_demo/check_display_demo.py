#!/usr/bin/env python3
"""Runs display_demo and compares the screen with one computed here from the
picture's definition alone.

  check_display_demo.py DEMO DEPTH window|fullscreen xvfb|headless WORKDIR

xvfb: the demo runs on the X server this runs under; once it says "shown"
the root window is grabbed with ImageMagick's import. headless: the demo
writes the emulated display's read-back itself. Windowed, the 320x200
client at the position the demo prints is compared; full screen, the whole
1280x1024 screen: the 640x480 mode doubled to 1280x960 at (0, 32), so the
picture lies at (320, 312), black everywhere else.
"""
import os
import signal
import subprocess
import sys
import tempfile
import time

from PIL import Image

SCREEN_W, SCREEN_H = 1280, 1024
PIC_W, PIC_H = 320, 200
MARKER = ["#######.", "#.......", "#.......", "#####...", "#.......", "#.......", "#......#", "#.....##"]


def index_at(x, y):
    mx, my = x - 4, y - 4
    if 0 <= mx < 16 and 0 <= my < 16:
        return 255 if MARKER[my // 2][mx // 2] == "#" else 0
    if y < 192:
        return 16 * (y // 12) + x // 20
    return 255


def colour(i, depth):
    r, g, b = i, (i * 37) & 255, (i * 101) & 255
    if depth == 16:
        # 5-6-5 on the surface, each channel's top bits repeated on show.
        r5, g6, b5 = r >> 3, g >> 2, b >> 3
        return ((r5 << 3) | (r5 >> 2), (g6 << 2) | (g6 >> 4), (b5 << 3) | (b5 >> 2))
    return (r, g, b)


def expected_picture(depth):
    return [[colour(index_at(x, y), depth) for x in range(PIC_W)] for y in range(PIC_H)]


def own_runtime_dir(work):
    """The single-instance lock lives in the runtime directory: one for each
    run, so that runs side by side never take each other for a first copy."""
    return dict(os.environ, XDG_RUNTIME_DIR=tempfile.mkdtemp(dir=work))


def run_xvfb(demo, args, out):
    env = own_runtime_dir(os.path.dirname(out))
    proc = subprocess.Popen([demo] + args, stdout=subprocess.PIPE, text=True, env=env)
    client = None
    deadline = time.time() + 30
    for line in proc.stdout:
        words = line.split()
        if words[:1] == ["client"]:
            client = (int(words[1]), int(words[2]))
        if words == ["shown"] or time.time() > deadline:
            break
    # What was presented reaches the X server's framebuffer once X has
    # handled the requests; a short wait covers it.
    time.sleep(0.5)
    grabbed = subprocess.run(["import", "-window", "root", "ppm:" + out]).returncode
    proc.send_signal(signal.SIGTERM)
    try:
        code = proc.wait(timeout=20)
    except subprocess.TimeoutExpired:
        proc.kill()
        code = -1
    if grabbed != 0:
        sys.exit("import failed")
    return client, code


def run_headless(demo, args, out):
    env = own_runtime_dir(os.path.dirname(out))
    done = subprocess.run([demo] + args + ["--headless", out], stdout=subprocess.PIPE, text=True, timeout=60,
                          env=env)
    client = None
    for line in done.stdout.splitlines():
        words = line.split()
        if words[:1] == ["client"]:
            client = (int(words[1]), int(words[2]))
    return client, done.returncode


def main():
    demo, depth, kind, how, work = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
    os.makedirs(work, exist_ok=True)
    out = os.path.join(work, "screen-%s-%d-%s.ppm" % (how, depth, kind))
    args = ["--depth", str(depth)] + (["--fullscreen"] if kind == "fullscreen" else [])
    client, code = (run_xvfb if how == "xvfb" else run_headless)(demo, args, out)
    if code != 0:
        sys.exit("display_demo ended with %d" % code)
    if client is None:
        sys.exit("display_demo printed no client position")
    screen = Image.open(out).convert("RGB")
    if screen.size != (SCREEN_W, SCREEN_H):
        sys.exit("screen is %dx%d" % screen.size)
    got = screen.load()
    picture = expected_picture(depth)
    wrong = []
    if kind == "window":
        cx, cy = client
        for y in range(PIC_H):
            for x in range(PIC_W):
                if got[cx + x, cy + y] != picture[y][x]:
                    wrong.append((cx + x, cy + y, got[cx + x, cy + y], picture[y][x]))
    else:
        for y in range(SCREEN_H):
            for x in range(SCREEN_W):
                px, py = (x - 320) // 2, (y - 312) // 2
                inside = 320 <= x < 320 + 2 * PIC_W and 312 <= y < 312 + 2 * PIC_H
                want = picture[py][px] if inside else (0, 0, 0)
                if got[x, y] != want:
                    wrong.append((x, y, got[x, y], want))
    if wrong:
        print("%d pixels differ; first ones (x, y, got, want):" % len(wrong))
        for w in wrong[:10]:
            print("  ", w)
        sys.exit(1)
    print("%s depth %d %s: screen as computed" % (how, depth, kind))


if __name__ == "__main__":
    main()
