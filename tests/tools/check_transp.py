#!/usr/bin/env python3
"""Recomputes data\\transp.tab from the game palette and compares every byte.

    check_transp.py GAME.PAL TRANSP.TAB

Written from the table formulas alone; it shares nothing with the generator.
nearest(r, g, b) is the index in 10-245 with the least squared distance, the
lowest index on ties. Tables 0-2 mix source and destination with source
weights 3, 2, 1 quarters; table 3 adds; table 4 shades: row 16 * light +
brightness maps c to channel c * (B + 1) * (128 + tint) // (16 * 383), row 15
is the identity and colour 0 stays 0.
"""
import sys

TINTS = [
    (255, 255, 255), (255, 224, 192), (255, 192, 128), (255, 160, 96), (255, 128, 128), (255, 96, 96),
    (224, 128, 255), (160, 192, 255), (128, 160, 255), (128, 255, 160), (96, 255, 128), (128, 255, 255),
    (255, 255, 128), (255, 128, 255), (192, 192, 192), (160, 160, 160),
]
TABLE = 65536


def main(palette_path, table_path):
    pal = open(palette_path, "rb").read()
    if len(pal) != 768:
        sys.exit(f"palette is {len(pal)} bytes, not 768")
    colours = [tuple(pal[3 * i:3 * i + 3]) for i in range(256)]
    art = [(i,) + colours[i] for i in range(10, 246)]
    cache = {}

    def nearest(rgb):
        hit = cache.get(rgb)
        if hit is None:
            r, g, b = rgb
            best, best_d = 0, None
            for i, pr, pg, pb in art:
                d = (pr - r) ** 2 + (pg - g) ** 2 + (pb - b) ** 2
                if best_d is None or d < best_d:
                    best, best_d = i, d
            cache[rgb] = hit = best
        return hit

    data = open(table_path, "rb").read()
    if not data:
        sys.exit("empty table file")
    n = data[0]
    if n != 5:
        sys.exit(f"N = {n}, expected 5")
    if len(data) != 1 + n * TABLE:
        sys.exit(f"{len(data)} bytes, expected {1 + n * TABLE}")

    def expected(k, a, b):
        if k < 3:
            w = 3 - k
            return nearest(tuple((w * s + (4 - w) * d + 2) // 4 for s, d in zip(colours[a], colours[b])))
        if k == 3:
            return nearest(tuple(min(255, s + d) for s, d in zip(colours[a], colours[b])))
        light, brightness = divmod(a, 16)
        if a == 15:
            return b
        if b == 0:
            return 0
        tint = TINTS[light]
        return nearest(tuple(c * (brightness + 1) * (128 + t) // (16 * 383) for c, t in zip(colours[b], tint)))

    bad = 0
    for k in range(n):
        base = 1 + k * TABLE
        for a in range(256):
            row = data[base + a * 256:base + a * 256 + 256]
            for b in range(256):
                want = expected(k, a, b)
                if row[b] != want:
                    bad += 1
                    if bad <= 10:
                        print(f"table {k} [{a}, {b}]: {row[b]}, expected {want}")
    if bad:
        sys.exit(f"{bad} entries differ")
    print(f"transp.tab: {n} tables, all {n * TABLE} entries as computed")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: check_transp.py GAME.PAL TRANSP.TAB")
    main(sys.argv[1], sys.argv[2])
