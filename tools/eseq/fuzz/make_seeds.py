#!/usr/bin/env python3
"""Seeds for fuzz_cli: every command of its table over one real disk.

  make_seeds.py DISK OUT   DISK holds PIANODIR.FIL, A.FIL, B.FIL and M.MID
                           (eseq-gen's WALTZ.FIL, ETUDE.FIL and nocturne.mid
                           under those names, the index from `eseq index
                           DISK create`); OUT gets one input per command,
                           with and without the index, and a play list
                           L.M3U naming the disk's files.

Pack OUT into fuzz/corpus/fuzz_cli.txt (scripts/corpus.py pack) before a
first campaign, so that the fuzzer starts from songs and an index it could
hardly build byte by byte.
"""
import os
import sys

COMMANDS = 31  # the length of fuzz_cli's table
FILES = ["PIANODIR.FIL", "A.FIL", "B.FIL", "M.MID"]


def part(data):
    return len(data).to_bytes(2, "little") + data


def main(disk, out):
    os.makedirs(out, exist_ok=True)
    files = []
    for name in FILES:
        with open(os.path.join(disk, name), "rb") as f:
            files.append(f.read())
    files.append(b"# the disk\r\nA.FIL\nM.MID\n\n B.FIL\nA.FIL\n")
    for command in range(COMMANDS):
        for with_index in (True, False):
            data = bytes([command])
            for i, content in enumerate(files):
                data += part(content if with_index or i else b"")
            name = "cmd%02d%s" % (command, "" if with_index else "-noindex")
            with open(os.path.join(out, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
