#!/usr/bin/env python3
"""The fuzz corpora kept in the repository, as text.

Each target's corpus is one file, fuzz/corpus/<target>.txt: one input per
line, in base64 (an empty line is the empty input). Text keeps the corpus
readable in a diff and makes every input's bytes visible.

  corpus.py unpack FILE DIR   writes each input of FILE into DIR
  corpus.py pack DIR FILE     writes every file of DIR into FILE, sorted
"""
import base64
import hashlib
import os
import sys


def unpack(src, folder):
    os.makedirs(folder, exist_ok=True)
    if not os.path.exists(src):
        return 0
    n = 0
    with open(src, "r", encoding="ascii") as f:
        for line in f:
            data = base64.b64decode(line.strip())
            name = hashlib.sha1(data).hexdigest()
            with open(os.path.join(folder, name), "wb") as out:
                out.write(data)
            n += 1
    return n


def pack(folder, dst):
    inputs = []
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                inputs.append(f.read())
    inputs.sort(key=lambda d: (len(d), d))
    os.makedirs(os.path.dirname(dst) or ".", exist_ok=True)
    with open(dst, "w", encoding="ascii") as f:
        for data in inputs:
            f.write(base64.b64encode(data).decode("ascii") + "\n")
    return len(inputs)


def main(argv):
    if len(argv) != 4 or argv[1] not in ("pack", "unpack"):
        sys.stderr.write(__doc__)
        return 2
    if argv[1] == "unpack":
        print(unpack(argv[2], argv[3]))
    else:
        print(pack(argv[2], argv[3]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
