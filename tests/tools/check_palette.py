#!/usr/bin/env python3
"""Checks the game palette GFX\\GAME.PAL as ImageMagick reads it.

    check_palette.py GAME.PAL

The rules, stated here on their own: 768 bytes of R, G, B; entry 0 and
entries 1-9 and 246-255 black (the attract fades touch only 10-245); 10-245
in ramps of one hue, each darker to lighter; 40 a dark backdrop, 15 bright.
"""
import re
import subprocess
import sys

import oracles

# Where each ramp of the art range starts; the last one ends at 245.
RAMP_STARTS = [10, 16, 28, 40, 54, 68, 82, 96, 110, 124, 138, 152, 166, 180, 194, 208, 222, 236]


def luma(c):
    r, g, b = c
    return 0.299 * r + 0.587 * g + 0.114 * b


def main(path):
    convert = oracles.tool("convert")
    data = open(path, "rb").read()
    if len(data) != 768:
        sys.exit(f"FAIL: {len(data)} bytes, expected 768")
    text = subprocess.run([convert, "-size", "256x1", "-depth", "8", f"rgb:{path}", "txt:-"],
                          check=True, capture_output=True, text=True).stdout
    colours = {}
    for line in text.splitlines():
        m = re.match(r"(\d+),0:\((\d+),(\d+),(\d+)\)", line.replace(" ", ""))
        if m:
            colours[int(m.group(1))] = tuple(int(m.group(k)) for k in (2, 3, 4))
    if sorted(colours) != list(range(256)):
        sys.exit("FAIL: ImageMagick did not give 256 colours")
    for i in range(256):
        if colours[i] != tuple(data[3 * i:3 * i + 3]):
            sys.exit(f"FAIL: entry {i}: ImageMagick {colours[i]}, file {tuple(data[3 * i:3 * i + 3])}")
    problems = []
    for i in list(range(0, 10)) + list(range(246, 256)):
        if colours[i] != (0, 0, 0):
            problems.append(f"entry {i} is {colours[i]}, not black")
    ends = RAMP_STARTS[1:] + [246]
    for first, end in zip(RAMP_STARTS, ends):
        for i in range(first, end - 1):
            if not all(a <= b for a, b in zip(colours[i], colours[i + 1])) or luma(colours[i]) >= luma(colours[i + 1]):
                problems.append(f"ramp {first}-{end - 1} does not rise at {i}")
    if len(set(colours[i] for i in range(10, 246))) != 236:
        problems.append("the art colours are not all distinct")
    if luma(colours[40]) > 24:
        problems.append(f"backdrop 40 is not dark: {colours[40]}")
    if luma(colours[15]) < 240:
        problems.append(f"15 is not bright: {colours[15]}")
    if problems:
        sys.exit("FAIL: " + "; ".join(problems))
    print("GAME.PAL: 256 colours as ImageMagick reads them; black outside 10-245; 18 rising ramps")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: check_palette.py GAME.PAL")
    main(sys.argv[1])
