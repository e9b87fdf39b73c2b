#!/usr/bin/env python3
"""An independent reader of the engine's map files.

Written from the format's tables alone, sharing nothing with the game's
loader or the writers. Prints what the file holds, one record a line:

    header FORMAT CELL_SIZE N ROWS COLS      (FORMAT: current or old)
    object I SPRITE FLIP_X FLIP_Y X Y Z LIGHT BRIGHTNESS
    cell R C TILE UP0 UP1 UP2 UP3 DOWN0 DOWN1 DOWN2 DOWN3 LIGHT BRIGHTNESS

Format (little-endian, byte-packed): i16 magic -1100, i32 cell size, i16 N
(the old format has only N), N + 1 object records, i16 rows, i16 cols,
rows x cols cell records.
"""

import struct
import sys

OBJECT = struct.Struct("<hhhhhBBB8hdddhhBB")
CELL = struct.Struct("<hBB4h4hBB")
assert OBJECT.size == 59 and CELL.size == 22


def main(path):
    data = open(path, "rb").read()
    pos = 0

    def take(fmt):
        nonlocal pos
        s = struct.Struct(fmt)
        if pos + s.size > len(data):
            raise SystemExit("short file")
        values = s.unpack_from(data, pos)
        pos += s.size
        return values

    (first,) = take("<h")
    if first == -1100:
        (cell_size,) = take("<i")
        (count,) = take("<h")
        kind = "current"
    else:
        cell_size, count, kind = 0, first, "old"
    objects = [take(OBJECT.format) for _ in range(count + 1)]
    rows, cols = take("<hh")
    print("header", kind, cell_size, count, rows, cols)
    for i, o in enumerate(objects):
        sprite, flip_x, flip_y = o[0], o[6], o[7]
        x, y, z = o[16], o[17], o[18]
        light, brightness = o[21], o[22]
        print("object", i, sprite, flip_x, flip_y, repr(x), repr(y), repr(z), light, brightness)
    for r in range(max(rows, 0)):
        for c in range(max(cols, 0)):
            cell = take(CELL.format)
            print("cell", r, c, cell[0], *cell[3:11], cell[11], cell[12])
    if pos != len(data):
        raise SystemExit("%d bytes after the cells" % (len(data) - pos))


if __name__ == "__main__":
    main(sys.argv[1])
