#!/usr/bin/env python3
"""eseq index on a folder of demo songs: the printed rows and the bytes of
PIANODIR.FIL after each command.

usage: cli_index_check.py ESEQ ESEQ_GEN
"""
import os
import subprocess
import sys
import tempfile

ESEQ, GEN = sys.argv[1], sys.argv[2]
failures = 0


def check(cond, what):
    global failures
    if not cond:
        failures += 1
        print("FAIL:", what)


def run(folder, *args):
    p = subprocess.run([ESEQ, "index", folder, *args], capture_output=True, text=True)
    return p.returncode, p.stdout.splitlines(), p.stderr


def kinds(lines):
    return [tuple(l.split("\t")[:2]) for l in lines[:-1]]


def index_bytes(folder):
    with open(os.path.join(folder, "PIANODIR.FIL"), "rb") as f:
        return f.read()


def slot_names(data):
    names = []
    for i in range(60):
        slot = data[0x10 + 80 * i:0x10 + 80 * (i + 1)]
        if slot[0]:
            base = slot[:8].decode("latin-1").replace(" ", "")
            ext = slot[8:11].decode("latin-1").replace(" ", "")
            names.append(base + ("." + ext if ext else ""))
    return names


with tempfile.TemporaryDirectory() as d:
    rc, out, err = run(d)
    check(rc == 0, "empty folder: exit 0")
    check(out == ["IndexAbsent\tPIANODIR.FIL\t\tIndex\t\t",
                  "Total Songs: 0   Total Duration: 0:00"], f"empty folder rows: {out}")

    subprocess.run([GEN, d], check=True, capture_output=True)
    with open(os.path.join(d, "notes.txt"), "w") as f:
        f.write("not a song")
    with open(os.path.join(d, "a much longer name.fil"), "w") as f:
        f.write("no 8.3 name")
    os.mkdir(os.path.join(d, "SUBDIR"))

    rc, out, err = run(d, "create")
    check(rc == 0, f"create: exit 0 ({err})")
    data = index_bytes(d)
    check(len(data) == 6144, "create: 6144 bytes")
    check(data[:16] == bytes([0xFE, 0, 0, 0, 0x14, 0, 0]) + b"PIANODIR\0", "create: header")
    check(slot_names(data) == ["ETUDE.FIL", "WALTZ.FIL"], f"create: slots {slot_names(data)}")
    check(data[0x1316:0x1318] == bytes([3, 0]), "create: songCounter 3")
    check(data[0x12D0:0x1310] == bytes(64), "create: blank title")
    names = [n for _, n in kinds(out)]
    check("a much longer name.fil" not in names and "SUBDIR" not in names,
          "long names and folders are not listed")
    check(kinds(out)[:3] == [("IndexPresent", "PIANODIR.FIL"), ("SongPresent", "ETUDE.FIL"),
                             ("SongPresent", "WALTZ.FIL")], f"create rows {out}")
    check(out[0].endswith("\t6144"), "index row size")
    check(out[-1].startswith("Total Songs: 2   Total Duration: "), out[-1])

    rc, out, err = run(d, "title", "T" * 64)
    data = index_bytes(d)
    check(rc == 0 and data[0x12D0:0x1310] == b"T" * 64, "64-character title without terminator")
    rc, out, err = run(d, "title", "T" * 65)
    check(rc == 1 and "64" in err and index_bytes(d) == data, "65 characters refused")
    rc, out, err = run(d, "title", "MY DISK")
    data = index_bytes(d)
    check(data[0x12D0:0x1310] == b"MY DISK" + bytes(57), "shorter title followed by zeros")
    check(out[0].split("\t")[2] == "MY DISK", "title column of the index row")

    rc, out, err = run(d, "move", "waltz.fil", "--first")
    check(rc == 0 and slot_names(index_bytes(d)) == ["WALTZ.FIL", "ETUDE.FIL"], "move --first")
    rc, out, err = run(d, "move", "WALTZ.FIL", "--after", "ETUDE.FIL")
    check(rc == 0 and slot_names(index_bytes(d)) == ["ETUDE.FIL", "WALTZ.FIL"], "move --after")

    rc, out, err = run(d, "add", "notes.txt")
    check(rc == 1 and "notes.txt: Not an E-SEQ file" in err, f"add a text file: {err}")
    check(slot_names(index_bytes(d)) == ["ETUDE.FIL", "WALTZ.FIL"], "nothing added")
    rc, out, err = run(d, "add", "ETUDE.FIL")
    check(rc == 1 and "not a file outside the index" in err, "add an indexed song refused")

    rc, out, err = run(d, "remove", "ETUDE.FIL")
    check(rc == 0 and slot_names(index_bytes(d)) == ["WALTZ.FIL"], "remove")
    check(("NotIndexed", "ETUDE.FIL") in kinds(out), "removed song is listed as not indexed")
    check(os.path.exists(os.path.join(d, "ETUDE.FIL")), "the song file stays")

    os.remove(os.path.join(d, "WALTZ.FIL"))
    rc, out, err = run(d)
    check(("SongMissing", "WALTZ.FIL") in kinds(out), "missing song")
    rc, out, err = run(d, "rebuild")
    data = index_bytes(d)
    check(slot_names(data) == ["ETUDE.FIL"], f"rebuild drops the missing song: {slot_names(data)}")
    check(data[0x12D0:0x12D7] == b"MY DISK", "rebuild keeps the title")

    rc, out, err = run(d, "delete")
    check(rc == 0 and not os.path.exists(os.path.join(d, "PIANODIR.FIL")), "delete")
    check(kinds(out)[0] == ("IndexAbsent", "PIANODIR.FIL"), "index row absent after delete")

    rc, out, err = run(d, "move", "ETUDE.FIL")
    check(rc == 2, "move without --after/--first is a usage error")
    rc, out, err = run(d, "frobnicate")
    check(rc == 2, "unknown command is a usage error")
    rc, out, err = run(os.path.join(d, "no such folder"))
    check(rc == 1 and err.startswith("eseq: "), "a folder that does not exist")

# 65 songs: only the first 64 files of the listing are known, 60 songs are
# indexed, and once PIANODIR.FIL sorts behind the 64th file it is not seen.
with tempfile.TemporaryDirectory() as d:
    subprocess.run([GEN, d], check=True, capture_output=True)
    with open(os.path.join(d, "WALTZ.FIL"), "rb") as f:
        song = f.read()
    for name in os.listdir(d):
        os.remove(os.path.join(d, name))
    for i in range(65):
        with open(os.path.join(d, f"A{i:02d}.FIL"), "wb") as f:
            f.write(song)
    rc, out, err = run(d, "create")
    data = index_bytes(d)
    check(data[0x1316:0x1318] == bytes([61, 0]), "65 songs: songCounter 61")
    check(slot_names(data)[-1] == "A59.FIL", "65 songs: the first 60 of the listing")
    check(kinds(out)[0] == ("IndexAbsent", "PIANODIR.FIL") and len(out) == 66,
          "PIANODIR.FIL behind the 64th file is not listed")

print(f"{0 if failures else 1} passed, {failures} failed")
sys.exit(1 if failures else 0)
