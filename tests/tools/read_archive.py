#!/usr/bin/env python3
"""An independent reader of the game's resource archive.

Written from the archive's format table alone, with nothing shared with the
game's reader or the packer, so that a fault in either shows up here.

    read_archive.py list ARCHIVE
        one line per member: name 1, name 2, offset, size, key (tab-separated)
    read_archive.py extract ARCHIVE NAME [-o FILE]
        the member's descrambled bytes (to standard output by default);
        NAME matches either name, compared upper-cased

Format (little-endian, byte-packed):
    trailer, last 13 bytes: u32 magic 0xBABEFACE, u32 TOC offset,
        u32 entry count, u8 TOC key
    table of contents, TOC offset .. size - 13, every byte XOR the TOC key:
        per entry name 1 NUL, name 2 NUL, u32 offset, u32 size,
        u32 reserved, u8 member key
    member data at its offset, every byte XOR its member key
"""

import argparse
import struct
import sys

MAGIC = 0xBABEFACE
TRAILER = struct.Struct("<IIIB")
RECORD = struct.Struct("<IIIB")


class Damaged(Exception):
    pass


def read_toc(data):
    if len(data) < TRAILER.size:
        raise Damaged("shorter than the trailer")
    magic, toc_offset, count, toc_key = TRAILER.unpack_from(data, len(data) - TRAILER.size)
    if magic != MAGIC:
        raise Damaged("magic 0x%08X" % magic)
    toc_end = len(data) - TRAILER.size
    if toc_offset >= toc_end:
        raise Damaged("TOC offset %d outside the archive" % toc_offset)
    toc = bytes(b ^ toc_key for b in data[toc_offset:toc_end])
    entries = []
    pos = 0
    for index in range(count):
        names = []
        for _ in range(2):
            end = toc.find(b"\0", pos)
            if end < 0:
                raise Damaged("entry %d: name runs past the table" % index)
            names.append(toc[pos:end].decode("latin-1"))
            pos = end + 1
        if pos + RECORD.size > len(toc):
            raise Damaged("entry %d: record runs past the table" % index)
        offset, size, reserved, key = RECORD.unpack_from(toc, pos)
        pos += RECORD.size
        if offset + size > toc_offset:
            raise Damaged("entry %d: member runs into the table" % index)
        entries.append((names[0], names[1], offset, size, reserved, key))
    return entries


def member_bytes(data, entry):
    _, _, offset, size, _, key = entry
    return bytes(b ^ key for b in data[offset:offset + size])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    p_list = sub.add_parser("list")
    p_list.add_argument("archive")
    p_extract = sub.add_parser("extract")
    p_extract.add_argument("archive")
    p_extract.add_argument("name")
    p_extract.add_argument("-o", "--output")
    args = parser.parse_args()

    with open(args.archive, "rb") as f:
        data = f.read()
    try:
        entries = read_toc(data)
    except Damaged as e:
        print("read_archive.py: %s: %s" % (args.archive, e), file=sys.stderr)
        return 1

    if args.command == "list":
        for name1, name2, offset, size, _, key in entries:
            print("%s\t%s\t%d\t%d\t0x%02X" % (name1, name2, offset, size, key))
        return 0

    wanted = args.name.upper()
    for entry in entries:
        if wanted in (entry[0].upper(), entry[1].upper()):
            payload = member_bytes(data, entry)
            if args.output:
                with open(args.output, "wb") as f:
                    f.write(payload)
            else:
                sys.stdout.buffer.write(payload)
            return 0
    print("read_archive.py: no member %s" % args.name, file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
