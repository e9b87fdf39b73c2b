#!/usr/bin/env python3
"""Independent checks of the generated data set of the game in play.

    check_data_set.py DATA_DIR

Written from the formats alone, sharing nothing with the generator or the
game's readers: pictures through Pillow, the definition, map, font and
levels files through the small readers below, the archive through
read_archive.py beside this file. Exit 0 when every check holds, 1 with the
failures listed, 77 (skipped) without Pillow unless CI=true.
"""
import os
import struct
import subprocess
import sys

import oracles

try:
    from PIL import Image
except ImportError:
    oracles.missing("Pillow (python3-pil)")

DATA = sys.argv[1]
failures = []


def fail(what):
    failures.append(what)


def disk(member):
    return os.path.join(DATA, member.replace("\\", "/"))


def read(member):
    with open(disk(member), "rb") as f:
        return f.read()


# ---- texts ----

FONT = set(range(ord("A"), ord("Z") + 1)) | set(range(ord("a"), ord("z") + 1)) | set(range(ord("0"), ord("9") + 1))
FONT |= set(b" -\xff!#$%&'()@*\\:,=.+?\";/\xc7\xd5\xc3\xc9\xcd\xda\xc1")


def text_lines(member):
    data = read(member)
    if not data.endswith(b"\r\n"):
        fail(f"{member}: the last line does not end in CR LF")
    lines = data.split(b"\r\n")[:-1]
    for n, line in enumerate(lines, 1):
        if b"\n" in line or b"\r" in line:
            fail(f"{member}:{n}: a bare CR or LF")
        if len(line) >= 1000:
            fail(f"{member}:{n}: longer than the readers' buffers")
        for b in line:
            if b < 32 or 0x80 <= b <= 0x9F:
                fail(f"{member}:{n}: byte {b:#x}")
                break
    return lines


def hash_texts(member):
    texts = [line[1:] for line in text_lines(member) if line.startswith(b"#")]
    for k, t in enumerate(texts):
        missing = sorted(set(t) - FONT)
        if missing:
            fail(f"{member}: text {k} uses {bytes(missing)!r}, which the sprite font lacks")
    return texts


for lang in ("ENG", "FRA", "ESP"):
    messages = hash_texts(f"DATA\\MSG_{lang}.TXT")
    if len(messages) != 45:
        fail(f"MSG_{lang}: {len(messages)} messages, not 45")
        continue
    for k in (22, 39):
        if len(messages[k]) + 3 > 34:
            fail(f"MSG_{lang}: banner {k} too long")
    for k in (24, 26):
        t = messages[k]
        bar = t.find(b"-")
        if len(t) > 25 or bar < 0 or t[bar:bar + 10] != b"-" * 10:
            fail(f"MSG_{lang}: volume line {k} {t!r}")
    credits = hash_texts(f"DATA\\CRD_{lang}.TXT")
    if not 0 < len(credits) <= 149:
        fail(f"CRD_{lang}: {len(credits)} credits")

language = text_lines("DATA\\LANGUAGE.TXT")
for key in (b"NumLanguages=3", b"MultiLanguages=1", b"Default=1", b"Abbreviation=ENG", b"Abbreviation=FRA",
            b"Abbreviation=ESP", b"Number=3"):
    if key not in language:
        fail(f"LANGUAGE.TXT lacks {key!r}")

# ---- levels: fields in range and order, and no letter walled in ----

RANGES = {"#": (1, 4), "$": (1, 4), "%": (1, 8), "&": (1, 4), "^": (0, 100), "*": (1, 32767),
          "{": (0, 32767), "}": (0, 50), "<": (0, 32767)}
levels = []
current = {"rows": [], "keys": []}
for n, raw in enumerate(text_lines("DATA\\LEVELS.TXT"), 1):
    line = raw.decode("cp1252")
    if not line or line[0] not in "!@>" + "".join(RANGES):
        continue
    key, value = line[0], line[1:]
    current["keys"].append(key)
    if key == "!":
        current["rows"].append(value)
        if len(value) > 14 or any(not (c in ". " or c.isalnum()) for c in value):
            fail(f"LEVELS.TXT:{n}: bad row {value!r}")
        continue
    number = int(value)
    current[key] = number
    if key in RANGES and not RANGES[key][0] <= number <= RANGES[key][1]:
        fail(f"LEVELS.TXT:{n}: {key}{number} out of range")
    if key == "}":
        levels.append(current)
        current = {"rows": [], "keys": []}
if current["keys"]:
    fail("LEVELS.TXT: the last level is not closed by }")
if not 12 <= len(levels) <= 48:
    fail(f"LEVELS.TXT: {len(levels)} levels")
for number, level in enumerate(levels, 1):
    keys = level["keys"]
    order = "".join(k if k in "!@>}" else "r" for k in keys)
    rows = order.count("!")
    if rows > 8 or order != "!" * rows + "@>" + "r" * (len(order) - rows - 3) + "}":
        fail(f"level {number}: fields out of order: {''.join(keys)}")
    if level.get(">", 0) < level.get("@", 0):
        fail(f"level {number}: maximum speed below the initial speed")
    # The field: columns 2..17 (borders 2 and 17), rows 4..18 (border 4),
    # bricks on columns 3..16 of rows 5..12; a fill from row 13 through
    # everything but borders and digit bricks must reach every letter.
    grid = {}
    for r in range(5, 19):
        for c in range(3, 17):
            grid[(r, c)] = "."
    for k, row in enumerate(level["rows"]):
        for c, letter in enumerate(row.ljust(14)[:14]):
            grid[(5 + k, 3 + c)] = letter
    seen = set()
    todo = [(13, c) for c in range(3, 17) if not grid[(13, c)].isdigit()]
    while todo:
        cell = todo.pop()
        if cell in seen or cell not in grid or grid[cell].isdigit():
            continue
        seen.add(cell)
        r, c = cell
        todo += [(r + 1, c), (r - 1, c), (r, c + 1), (r, c - 1)]
    walled = [cell for cell, letter in grid.items() if letter.isalpha() and cell not in seen]
    if walled:
        fail(f"level {number}: letters walled in at {walled}")
    if not any(letter.isalpha() for letter in grid.values()):
        fail(f"level {number}: nothing to clear")
for key, values in (("#", range(1, 5)), ("$", range(1, 5)), ("&", range(1, 5)), ("%", range(1, 9))):
    used = {level.get(key) for level in levels}
    if not set(values) <= used:
        fail(f"LEVELS.TXT: {key} never takes {sorted(set(values) - used)}")
letters = "".join("".join(level["rows"]) for level in levels)
if not (any(c.isupper() for c in letters) and any(c.islower() for c in letters) and any(c.isdigit() for c in letters)):
    fail("LEVELS.TXT: capital, small and digit bricks are not all used")

# ---- the editor font ----

font = read("DATA\\FONT.DAT")
if len(font) != 1568:
    fail(f"FONT.DAT is {len(font)} bytes")
if any(b & 0xE0 for b in font):
    fail("FONT.DAT: bits 7-5 set")
if any(font[7 * 83:]):
    fail("FONT.DAT: glyphs 83-223 are not empty")
if any(not any(font[7 * k:7 * k + 7]) for k in range(83)):
    fail("FONT.DAT: a used glyph is empty")

# ---- the base level ----

palette = read("GFX\\GAME.PAL")
definition = text_lines("LEVEL\\BREAKOUT.DEF")
settings, floors, walls, sprite_bitmaps, tiles, sprites = {}, {}, {}, {}, {}, {}
kinds = []
for raw in definition:
    line = raw.decode("cp1252")
    if not line:
        continue
    kinds.append(line[0])
    if line[0] == "@":
        if line[1] == "j":
            settings["j"] = [part.strip() for part in line[2:].split(",")]
        else:
            settings[line[1]] = int(line[2:])
    elif line[0] in "#$^":
        name, file = [part.strip() for part in line[1:].split("=")]
        {"#": floors, "$": walls, "^": sprite_bitmaps}[line[0]][name] = file
    elif line[0] == "%":
        number, faces = line[1:].split("=")
        tiles[int(number)] = [face.strip().rstrip("!") for face in faces.split(",")]
    elif line[0] == "&":
        number, params = line[1:].split("=")
        fields = [p.strip() for p in params.split(",")]
        sprites[int(number)] = (fields[0], [int(p) for p in fields[1:]])
expected_settings = {"a": 20, "b": 24, "c": 12, "d": 32, "e": 32, "f": 256}
for key, value in expected_settings.items():
    if settings.get(key) != value:
        fail(f"BREAKOUT.DEF: @{key} is {settings.get(key)}, not {value}")
if settings.get("j") != ["GFX\\BACKGROU\\1.PCX", "150", "150"]:
    fail(f"BREAKOUT.DEF: background line {settings.get('j')}")
order = "".join(k for k in kinds if k in "#$^%&")
if order != "#" * len(floors) + "$" * len(walls) + "^" * len(sprite_bitmaps) + "%" * len(tiles) + "&" * len(sprites):
    fail("BREAKOUT.DEF: lines out of the loader's order")
if any(k in "*+><]" for k in kinds):
    fail("BREAKOUT.DEF: moving cells, animations or animated objects in the field")
want_tiles = set(range(1, 11)) | set(range(20, 46)) | set(range(50, 76)) | set(range(100, 140))
want_tiles |= {10 * b + 130 + k for b in range(1, 5) for k in range(3)}
if set(tiles) != want_tiles:
    fail(f"BREAKOUT.DEF: tiles differ: extra {sorted(set(tiles) - want_tiles)}, missing {sorted(want_tiles - set(tiles))}")
for number, faces in tiles.items():
    if len(faces) != 6 or "NULL" in faces[:3] or any(f not in floors and f not in walls for f in faces):
        fail(f"BREAKOUT.DEF: tile {number} faces {faces}")
want_sprites = {1, 2, 3, 4, 5, 50, 51, 70, 75, 100, 159, 295, 296, 298} | set(range(20, 40)) | set(range(80, 96))
want_sprites |= set(range(120, 133)) | set(range(200, 266))
if set(sprites) != want_sprites:
    fail(f"BREAKOUT.DEF: sprites differ: extra {sorted(set(sprites) - want_sprites)}, missing {sorted(want_sprites - set(sprites))}")
for number in (50, 51):
    if number in sprites and any(sprites[number][1][3:]):
        fail(f"BREAKOUT.DEF: ball sprite {number} has parameters")
for number in range(80, 96):
    if number in sprites and not 0 < sprites[number][1][3] <= 100:
        fail(f"BREAKOUT.DEF: bonus {number} drop chance {sprites[number][1][3]}")
if len({sprites[n][0] for n in range(80, 96) if n in sprites}) != 16:
    fail("BREAKOUT.DEF: bonuses share a picture")
for number in (296, 298):
    if number in sprites and not all(0 <= p <= 161 for p in sprites[number][1][3:10]):
        fail(f"BREAKOUT.DEF: HUD layout of {number} off the screen")
if sprites.get(1, ("", [0, 0]))[1][1] != 24:
    fail("BREAKOUT.DEF: the paddle is not 24 wide")


def check_picture(member, sprite, size=None):
    try:
        image = Image.open(disk(member))
        image.load()
    except Exception as error:  # noqa: BLE001 - any reader failure is the finding
        fail(f"{member}: Pillow cannot read it: {error}")
        return
    if image.format != "PCX" or image.mode != "P":
        fail(f"{member}: {image.format} {image.mode}, not an 8-bit PCX")
        return
    if size and image.size != size:
        fail(f"{member}: size {image.size}, not {size}")
    if bytes(image.getpalette()[:768]) != palette:
        fail(f"{member}: its palette is not GFX\\GAME.PAL")
    used = set(image.getdata())
    bad = {i for i in used if not 10 <= i <= 245 and not (sprite and i == 0)}
    if bad:
        fail(f"{member}: indices {sorted(bad)[:8]} outside the art range")


for name, file in floors.items():
    check_picture(file, False, (32, 32))
for name, file in walls.items():
    check_picture(file, False, (32, 256))
for name, file in sprite_bitmaps.items():
    check_picture(file, True)
for theme in range(1, 9):
    check_picture(f"GFX\\BACKGROU\\{theme}.PCX", False)
    w, h = Image.open(disk(f"GFX\\BACKGROU\\{theme}.PCX")).size
    if w < 320 or h < 200:
        fail(f"background {theme} is {w} x {h}")

level_map = read("LEVEL\\BREAKOUT.MAP")
magic, saved, count = struct.unpack_from("<hih", level_map, 0)
rows, cols = struct.unpack_from("<hh", level_map, 8 + 59)
if (magic, saved, count, rows, cols) != (-1100, 12, 0, 24, 20):
    fail(f"BREAKOUT.MAP: header {(magic, saved, count, rows, cols)}")
if len(level_map) != 8 + 59 + 4 + 22 * rows * cols:
    fail(f"BREAKOUT.MAP: {len(level_map)} bytes")

# ---- the archive: every file, byte for byte; the user's files stay out ----

reader = os.path.join(os.path.dirname(os.path.abspath(__file__)), "read_archive.py")
archive = os.path.join(DATA, "RESOURCE.DAT")
listing = subprocess.run([sys.executable, reader, "list", archive], capture_output=True, check=True, text=True)
members = [line.split("\t")[0] for line in listing.stdout.splitlines()]
wanted = ["DATA\\TEXTS.TXT", "GFX\\GAME.PAL", "DATA\\TRANSP.TAB", "DATA\\LANGUAGE.TXT", "DATA\\LEVELS.TXT",
          "DATA\\FONT.DAT", "LEVEL\\BREAKOUT.DEF", "LEVEL\\BREAKOUT.MAP"]
wanted += [f"DATA\\{kind}_{lang}.TXT" for kind in ("MSG", "CRD") for lang in ("ENG", "FRA", "ESP")]
wanted += [f"GFX\\BACKGROU\\{n}.PCX" for n in range(1, 9)]
wanted += [file.upper() for table in (floors, walls, sprite_bitmaps) for file in table.values()]
if sorted(members) != sorted(set(wanted)):
    fail(f"RESOURCE.DAT: members differ: extra {sorted(set(members) - set(wanted))[:5]}, "
         f"missing {sorted(set(wanted) - set(members))[:5]}")
for member in members:
    extracted = subprocess.run([sys.executable, reader, "extract", archive, member], capture_output=True, check=True)
    if extracted.stdout != read(member):
        fail(f"RESOURCE.DAT: {member} differs from its file")

for f in failures:
    print("FAIL:", f)
print(f"{len(failures)} failures" if failures else "data set checked")
sys.exit(1 if failures else 0)
