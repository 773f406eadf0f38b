#!/usr/bin/python3
"""eseq pack and eseq unpack run as programs: disks filled to their last
cluster and their 60 slots and one past, songs too large, play lists, the
stick layout, refusals without -f; every image checked by fsck.fat -n, and
MIDI files packed and unpacked keep every note at the time the encoder's
grouping gives.

usage: pack_check.py ESEQ ESEQ_GEN
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "encodora", "tests"))
import roundtrip_check  # noqa: E402  (mido, the grouping rule)

ESEQ, GEN = os.path.abspath(sys.argv[1]), sys.argv[2]
check = roundtrip_check.check
SLOT = 1638400
DISK = 1474560
# What one 1.44M disk holds for songs: 2847 clusters of 512 bytes, 12 of
# them PIANODIR.FIL's.
SONG_ROOM = 2835 * 512


def run(*args, cwd=None):
    p = subprocess.run([ESEQ, *args], capture_output=True, text=True, cwd=cwd)
    return p.returncode, p.stdout, p.stderr


def fsck(image):
    env = dict(os.environ, PATH=os.environ.get("PATH", "") + ":/usr/sbin:/sbin")
    p = subprocess.run(["fsck.fat", "-n", image], capture_output=True, text=True, env=env)
    check(p.returncode == 0, "fsck.fat -n %s: %s" % (image, p.stdout + p.stderr))


def index_rows(image):
    rc, out, err = run("index", image)
    check(rc == 0, "eseq index %s: %s" % (image, err))
    lines = out.splitlines()
    return lines[0].split("\t")[2], [l.split("\t")[1] for l in lines[1:-1]]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def song_of(template, size):
    """A song of exactly `size` bytes: a real song, then zero bytes."""
    return template + bytes(size - len(template))


def images(folder):
    return sorted(f for f in os.listdir(folder) if f.endswith(".IMG"))


def limits(d, template):
    cases = [
        # what, song sizes, songs per disk (None: refused)
        ("a song filling the last cluster", [SONG_ROOM], [1]),
        ("a song one cluster too large", [SONG_ROOM + 512], None),
        ("a song one byte too large", [SONG_ROOM + 1], None),
        ("two songs meeting at the last cluster", [SONG_ROOM - 1024, 1024], [2]),
        ("the second song one cluster over", [SONG_ROOM - 1024, 1536], [1, 1]),
        ("59 songs", [len(template)] * 59, [59]),
        ("exactly 60 songs", [len(template)] * 60, [60]),
        ("61 songs", [len(template)] * 61, [60, 1]),
    ]
    for n, (what, sizes, per_disk) in enumerate(cases):
        src = os.path.join(d, "limit%d" % n)
        out = os.path.join(d, "limit%d-out" % n)
        os.makedirs(src)
        for i, size in enumerate(sizes):
            write(os.path.join(src, "S%02d.FIL" % i), song_of(template, size))
        rc, stdout, err = run("pack", src, "-o", out, "--title", "LIMIT")
        if per_disk is None:
            check(rc == 1, what + ": refused, rc %d" % rc)
            check("S00.FIL" in err and "larger than an empty disk" in err, what + ": says why: " + err)
            check(not os.path.exists(out) or not images(out), what + ": nothing written")
            continue
        check(rc == 0, what + ": rc %d %s" % (rc, err))
        names = images(out)
        check(names == ["DSKA%04d.IMG" % i for i in range(len(per_disk))], what + ": %s" % names)
        order = []
        for i, name in enumerate(names):
            fsck(os.path.join(out, name))
            title, songs = index_rows(os.path.join(out, name))
            check(title == "LIMIT %d/%d" % (i + 1, len(per_disk)), what + ": title " + title)
            check(len(songs) == per_disk[i], what + ": %s holds %d songs" % (name, len(songs)))
            order += songs
        check(order == ["S%02d.FIL" % i for i in range(len(sizes))], what + ": order " + str(order))
        if what == "a song filling the last cluster":
            check(stdout.split("\n")[1].split()[-1] == "0", what + ": no byte free: " + stdout)


def round_trip(d):
    src = os.path.join(d, "collection")
    os.makedirs(src)
    # Two names that make the same 8.3 name on one disk, and a play list that
    # orders them with a comment and a relative path.
    for name in ("symphony one.mid", "symphony two.mid", "etude.mid"):
        roundtrip_check.make_song(os.path.join(src, name))
    write(os.path.join(d, "list.m3u"),
          b"# the concert\r\ncollection/etude.mid\n\n  # later\ncollection/symphony two.mid\n"
          b"collection/symphony one.mid\n")
    out = os.path.join(d, "rt")
    rc, _, err = run("pack", os.path.join(d, "list.m3u"), "-o", out, "--names", "plain",
                     "--title", "Concert")
    check(rc == 0, "round trip pack: " + err)
    check(images(out) == ["Concert-01.IMG"], "plain names: %s" % images(out))
    image = os.path.join(out, "Concert-01.IMG")
    fsck(image)
    title, songs = index_rows(image)
    check(title == "Concert 1/1", "disk title " + title)
    check(songs == ["ETUDE.FIL", "SYMPHONY.FIL", "SYMPHO~1.FIL"], "play list order and names %s" % songs)

    back = os.path.join(d, "back")
    rc, _, err = run("unpack", image, "-o", back)
    check(rc == 0, "unpack: " + err)
    got = sorted(os.listdir(back))
    check(got == ["%02d Round Trip Study Second line.mid" % i for i in (1, 2, 3)], "unpacked %s" % got)
    for name in got:
        roundtrip_check.check_round_trip(os.path.join(src, "etude.mid"), os.path.join(back, name))

    # The song files themselves, as the disk holds them.
    rc, _, err = run("unpack", image, "-o", os.path.join(d, "songs"), "--songs")
    check(rc == 0, "unpack --songs: " + err)
    rc, _, _ = run("image", "get", image, "SYMPHONY.FIL", "-o", d)
    check(read(os.path.join(d, "songs", "02 Round Trip Study Second line.FIL")) ==
          read(os.path.join(d, "SYMPHONY.FIL")), "--songs writes the song's bytes")


def unpack_cases(d, template, demo):
    # A folder disk: indexed songs in play order, then the others by name; a
    # song that fails is told and the others go on.
    disk = os.path.join(d, "folderdisk")
    os.makedirs(disk)
    for name in ("WALTZ.FIL", "ETUDE.FIL"):
        write(os.path.join(disk, name), read(os.path.join(demo, name)))
    rc, _, err = run("index", disk, "create")
    check(rc == 0, "index create: " + err)
    write(os.path.join(disk, "ZZZ.FIL"), read(os.path.join(demo, "WALTZ.FIL")))
    write(os.path.join(disk, "AAA.FIL"), template[:119] + b"\xff" * 40)
    rc, out, err = run("unpack", disk, "-o", os.path.join(d, "un1"))
    check(rc == 1, "a broken song makes rc 1: %d" % rc)
    check("AAA.FIL" in err, "the broken song is named: " + err)
    got = sorted(os.listdir(os.path.join(d, "un1")))
    check(len(got) == 3 and got[2].startswith("04 ") and got[0].startswith("01 "),
          "indexed first, then by name, the broken one left out: %s" % got)
    # A second unpack refuses to replace without -f, and replaces with it.
    rc, _, err = run("unpack", disk, "-o", os.path.join(d, "un1"))
    check(rc == 1 and "already exists" in err, "unpack refuses to replace: " + err)
    rc, _, err = run("unpack", disk, "-o", os.path.join(d, "un1"), "-f")
    check(rc == 1 and "already exists" not in err, "unpack -f replaces: " + err)

    # Several disks: a folder each, named after the disk title.
    rc, _, err = run("pack", disk, "-o", os.path.join(d, "two"), "--title", "A:B", "--keep-going")
    rc, _, err = run("unpack", os.path.join(d, "two", "DSKA0000.IMG"), disk, "-o",
                     os.path.join(d, "un2"))
    check(sorted(os.listdir(os.path.join(d, "un2"))) == ["A_B 1_1", "folderdisk"],
          "a folder per disk: %s" % os.listdir(os.path.join(d, "un2")))


def pack_cases(d, template, demo):
    # Refusals: a failing MIDI file stops everything; --keep-going packs the rest.
    src = os.path.join(d, "mixed")
    os.makedirs(src)
    write(os.path.join(src, "bad.mid"), b"MThd\x00\x00\x00\x06\x00\x01\x00\x01\x01\xe0MTrk\xff")
    write(os.path.join(src, "big.fil"), song_of(template, SONG_ROOM + 512))
    write(os.path.join(src, "good.fil"), template)
    out = os.path.join(d, "mixed-out")
    rc, _, err = run("pack", src, "-o", out)
    check(rc == 1 and "bad.mid" in err and "big.fil" in err, "failures named: " + err)
    check(not os.path.exists(out) or not images(out), "nothing written on failure")
    rc, _, err = run("pack", src, "-o", out, "--keep-going")
    check(rc == 1 and images(out) == ["DSKA0000.IMG"], "--keep-going packs the rest: " + err)
    check(index_rows(os.path.join(out, "DSKA0000.IMG"))[1] == ["GOOD.FIL"], "only the good song")
    before = read(os.path.join(out, "DSKA0000.IMG"))
    rc, _, err = run("pack", os.path.join(src, "good.fil"), "-o", out)
    check(rc == 1 and "already exists" in err, "no replace without -f: " + err)
    check(read(os.path.join(out, "DSKA0000.IMG")) == before, "the image stays as it was")
    rc, _, err = run("pack", os.path.join(src, "good.fil"), os.path.join(src, "good.fil"), "-o",
                     out, "-f")
    check(rc == 0, "-f replaces: " + err)
    check(index_rows(os.path.join(out, "DSKA0000.IMG"))[1] == ["GOOD.FIL", "GOOD~1.FIL"],
          "the same song twice gets two names")

    # The stick: disk n at n x 1,638,400, the rest of each slot zero.
    many = os.path.join(d, "many")
    os.makedirs(many)
    for i in range(121):
        write(os.path.join(many, "S%03d.FIL" % i), template)
    stick = os.path.join(d, "stick.bin")
    rc, out_text, err = run("pack", many, "--stick", stick)
    check(rc == 0, "stick: " + err)
    data = read(stick)
    check(len(data) == 3 * SLOT, "three slots: %d bytes" % len(data))
    for n in range(3):
        disk = data[n * SLOT:n * SLOT + DISK]
        check(data[n * SLOT + DISK:(n + 1) * SLOT] == bytes(SLOT - DISK), "slot %d ends in zeros" % n)
        path = os.path.join(d, "slot%d.img" % n)
        write(path, disk)
        fsck(path)
        songs = index_rows(path)[1]
        check(len(songs) == (60 if n < 2 else 1), "slot %d holds %d songs" % (n, len(songs)))
    rc, _, err = run("pack", many, "--stick", stick)
    check(rc == 1 and "already exists" in err, "the stick is not replaced without -f")
    rc, _, err = run("pack", many, "--stick", stick, "-f", "--slot-sectors", "2880", "--size", "720K")
    check(rc == 0 and len(read(stick)) == 3 * DISK, "720K disks in 2880-sector slots: " + err)
    for n, sectors in enumerate((1439, 1440, 1441)):
        rc, _, err = run("pack", many, "--stick", os.path.join(d, "s%d.bin" % n), "--size", "720K",
                         "--slot-sectors", str(sectors))
        check((rc == 2) == (sectors < 1440), "a slot of %d sectors: rc %d %s" % (sectors, rc, err))
    rc, _, _ = run("pack", many, "--slot-sectors", "3200")
    check(rc == 2, "--slot-sectors without --stick is a usage error")

    # 720K disks count their 1024-byte clusters.
    small = os.path.join(d, "small")
    os.makedirs(small)
    write(os.path.join(small, "A.FIL"), song_of(template, 707 * 1024))
    write(os.path.join(small, "B.FIL"), template)
    rc, _, err = run("pack", small, "-o", os.path.join(d, "small-out"), "--size", "720K")
    check(rc == 0 and images(os.path.join(d, "small-out")) == ["DSKA0000.IMG", "DSKA0001.IMG"],
          "720K: a full disk, then the next: " + err)
    for name in images(os.path.join(d, "small-out")):
        fsck(os.path.join(d, "small-out", name))

    # A MIDI file whose 8.3 name would be the index's.
    clash = os.path.join(d, "clash")
    os.makedirs(clash)
    write(os.path.join(clash, "pianodir.mid"), read(os.path.join(demo, "nocturne.mid")))
    rc, _, err = run("pack", clash, "-o", os.path.join(d, "clash-out"))
    image = os.path.join(d, "clash-out", "DSKA0000.IMG")
    check(rc == 0 and index_rows(image)[1] == ["PIANOD~1.FIL"], "the index keeps its name: " + err)
    fsck(image)

    # The title defaults to the first folder's name.
    rc, _, err = run("pack", "small", "-o", "default-title", cwd=d)
    check(index_rows(os.path.join(d, "default-title", "DSKA0000.IMG"))[0] == "small 1/1",
          "title from the folder")
    rc, out_text, _ = run("pack", "--help")
    check(rc == 0 and "--stick" in out_text, "pack --help")
    rc, out_text, _ = run("unpack", "--help")
    check(rc == 0 and "--songs" in out_text, "unpack --help")


def main():
    with tempfile.TemporaryDirectory() as d:
        demo = os.path.join(d, "demo")
        os.makedirs(demo)
        subprocess.run([GEN, demo], check=True, stdout=subprocess.DEVNULL)
        template = read(os.path.join(demo, "ETUDE.FIL"))
        limits(d, template)
        round_trip(d)
        unpack_cases(d, template, demo)
        pack_cases(d, template, demo)
    if roundtrip_check.failures:
        print("%d failures" % len(roundtrip_check.failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
