#!/usr/bin/env python3
"""The game's picture files checked against tools that share nothing with it.

    check_pictures.py fixtures PROBE DIR
        Fixtures of the data set's writers and of the game's writer:
        ImageMagick and Pillow read them as intended, and so do the game's
        readers (through PROBE, the picture_probe program). A netpbm
        16-colour PCX is read alike by ImageMagick and the game.
    check_pictures.py third-party PROBE DIR
        Real files of other programs, as unpacked by the set-up script: the
        game's reader gives ImageMagick's pixels, and both of the game's
        readers Pillow's indices for the 8-bit PCX.
"""
import os
import subprocess
import sys
import tempfile

import oracles

FAILURES = []


def fail(message):
    FAILURES.append(message)
    print("FAIL:", message)


def magick_rgba(convert, path):
    return subprocess.run([convert, path, "-auto-orient", "-depth", "8", "rgba:-"],
                          check=True, capture_output=True).stdout


def probe(probe_path, what, path):
    out = subprocess.run([probe_path, what, path], capture_output=True)
    if out.returncode != 0:
        return None, out.stderr.decode(errors="replace")
    if what != "rgba":
        return out.stdout, None
    head, _, body = out.stdout.partition(b"\n")
    w, h, bpp = (int(v) for v in head.split())
    return (w, h, bpp, body), None


def tga_bits(path):
    with open(path, "rb") as f:
        return f.read(18)[16]


def top5(data):
    """R, G, B of each pixel cut to their top five bits; alpha left out."""
    return bytes(b & 0xF8 for i, b in enumerate(data) if i % 4 != 3)


def same_pixels(name, got, want, sixteen=False):
    if sixteen:
        got, want = top5(got), top5(want)
    if got != want:
        first = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
        fail(f"{name}: {len(got)} bytes against {len(want)}, first difference at byte {first}")
        return False
    return True


def check_fixtures(probe_path, directory):
    convert = oracles.tool("convert")
    identify = oracles.tool("identify")
    image = oracles.pillow()
    ppmtopcx = oracles.tool("ppmtopcx")
    subprocess.run([probe_path, "fixtures", directory], check=True)
    palette = open(os.path.join(directory, "GAME.PAL"), "rb").read()
    checked = 0
    for line in open(os.path.join(directory, "manifest.txt")):
        kind, name, expected_name, w, h = line.split()
        w, h = int(w), int(h)
        path = os.path.join(directory, name)
        expected = open(os.path.join(directory, expected_name), "rb").read()
        checked += 1
        if kind == "pcx8":
            with image.open(path) as im:
                if im.mode != "P" or im.size != (w, h):
                    fail(f"{name}: Pillow reads mode {im.mode} size {im.size}")
                    continue
                if bytes(im.getdata()) != expected:
                    fail(f"{name}: Pillow's indices differ")
                if bytes(im.getpalette()[:768]) != palette:
                    fail(f"{name}: Pillow's palette is not the game palette")
            words = subprocess.run([identify, path], check=True, capture_output=True, text=True).stdout.split()
            if "PCX" not in words or f"{w}x{h}" not in words or "256c" not in words:
                fail(f"{name}: identify says {' '.join(words[1:6])}")
            for reader in ("indices", "engine"):
                indices, error = probe(probe_path, reader, path)
                if indices != expected:
                    fail(f"{name}: the {reader} reader gives other indices ({error})")
            rgba = b"".join(palette[3 * i:3 * i + 3] + b"\xff" for i in expected)
            same_pixels(name + " (ImageMagick)", magick_rgba(convert, path), rgba)
            continue
        sixteen = name.endswith(".tga") and tga_bits(path) == 16
        same_pixels(name + " (ImageMagick)", magick_rgba(convert, path), expected, sixteen)
        result, error = probe(probe_path, "rgba", path)
        if result is None:
            fail(f"{name}: the game's reader refuses it: {error}")
        else:
            same_pixels(name + " (game reader)", result[3], expected)
        if kind == "tga_rows":
            with image.open(path) as im:
                same_pixels(name + " (Pillow)", im.convert("RGBA").tobytes(), expected)
    # netpbm's 16-colour PCX: width 21, three bytes a plane line.
    with tempfile.TemporaryDirectory() as tmp:
        ppm = os.path.join(tmp, "p.ppm")
        pcx = os.path.join(tmp, "p.pcx")
        w, h = 21, 6
        colours = [(i * 16, 255 - i * 12, (i * 37) % 256) for i in range(16)]
        pixels = b"".join(bytes(colours[(x * 3 + y * 5) % 16]) for y in range(h) for x in range(w))
        with open(ppm, "wb") as f:
            f.write(b"P6 %d %d 255\n" % (w, h) + pixels)
        with open(pcx, "wb") as f:
            subprocess.run([ppmtopcx, "-planes=4", ppm], check=True, stdout=f, stderr=subprocess.DEVNULL)
        header = open(pcx, "rb").read(128)
        if header[65] != 4 or header[3] != 1 or header[66] | header[67] << 8 != 3:
            fail(f"ppmtopcx made planes {header[65]}, bits {header[3]}, bpl {header[66]}")
        result, error = probe(probe_path, "rgba", pcx)
        if result is None:
            fail(f"netpbm PCX: the game's reader refuses it: {error}")
        else:
            same_pixels("netpbm PCX", result[3], magick_rgba(convert, pcx))
        checked += 1
    return checked


def find(root, suffix):
    found = []
    for top, _, files in os.walk(root):
        found += [os.path.join(top, f) for f in files if f.lower().endswith(suffix)]
    return sorted(found)


def pcx_spare_bytes(path):
    """Bytes between the end of an 8-bit PCX's coded rows and its palette mark."""
    data = open(path, "rb").read()
    height = (data[10] | data[11] << 8) + 1
    line = data[65] * (data[66] | data[67] << 8)
    at = 128
    for _ in range(height):
        done = 0
        while done < line:
            code = data[at]
            at += 1
            if code >= 0xC0:
                done += code & 0x3F
                at += 1
            else:
                done += 1
    return len(data) - 769 - at


def check_third_party(probe_path, directory):
    convert = oracles.tool("convert")
    image = oracles.pillow()
    expected_counts = {("open-invaders-data", ".pcx"): 30, ("heroes-data", ".pcx"): 40, ("crack-attack", ".tga"): 149}
    checked = 0
    for (package, suffix), count in expected_counts.items():
        root = os.path.join(directory, package)
        if not os.path.isdir(root):
            oracles.missing(f"{root} (scripts/setup-debian.sh unpacks it)")
        files = find(root, suffix)
        if len(files) != count:
            fail(f"{package}: {len(files)} {suffix} files, expected {count}")
        for path in files:
            name = os.path.relpath(path, directory)
            result, error = probe(probe_path, "rgba", path)
            if result is None:
                fail(f"{name}: the game's reader refuses it: {error}")
                continue
            w, h, bpp, rgba = result
            magick = magick_rgba(convert, path)
            if bpp == 32 and magick[3::4] == b"\xff" * (w * h):
                # ImageMagick leaves out the alpha of files whose descriptor
                # gives it no alpha bits; the game keeps the stored bytes.
                rgba = bytes(b if i % 4 != 3 else 255 for i, b in enumerate(rgba))
            if suffix == ".pcx" and bpp == 8 and pcx_spare_bytes(path) > 0:
                # ImageMagick takes the palette from right after the coded
                # rows, so spare bytes there shift its colours. The palette
                # is the file's last 768 bytes, as Pillow reads them.
                print(f"{name}: {pcx_spare_bytes(path)} spare bytes before the palette; colours as Pillow reads them")
                with image.open(path) as im:
                    magick = im.convert("RGBA").tobytes()
            same_pixels(name, rgba, magick)
            if suffix == ".pcx" and bpp == 8:
                with image.open(path) as im:
                    pillow = bytes(im.getdata())
                for reader in ("indices", "engine"):
                    indices, error = probe(probe_path, reader, path)
                    if indices != pillow:
                        fail(f"{name}: the {reader} reader's indices are not Pillow's ({error})")
            checked += 1
    return checked


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("fixtures", "third-party"):
        sys.exit(__doc__)
    mode, probe_path, directory = sys.argv[1:]
    checked = check_fixtures(probe_path, directory) if mode == "fixtures" else check_third_party(probe_path, directory)
    if FAILURES:
        sys.exit(f"{len(FAILURES)} of the checks failed")
    print(f"{checked} pictures as the independent tools read them")


if __name__ == "__main__":
    main()
