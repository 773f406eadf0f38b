#!/usr/bin/python3
"""`eseq encode MIDI...`: each file converted beside itself in turn; the first
failure stops the run with its message on standard error and exit code 1.

usage: cli_check.py ESEQ_TOOL
"""
import os
import subprocess
import sys
import tempfile

failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


# Format 0, division 96: note-on at 0, note-off at 96, End of Track.
SMALL = bytes.fromhex("4d546864 00000006 0000 0001 0060"
                      "4d54726b 0000000c 00903c64 60803c40 00ff2f00")
# The same with a velocity byte of 0xE4.
CORRUPT = SMALL.replace(bytes.fromhex("903c64"), bytes.fromhex("903ce4"))


def run(tool, *args):
    return subprocess.run([tool, "encode", *args], capture_output=True, text=True)


def main():
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as d:
        songs = os.path.join(d, "My Songs")
        os.mkdir(songs)
        paths = {}
        for name, data in [("first song.mid", SMALL), ("TUNE.FIL", b"\xfe" * 200),
                           ("third.mid", SMALL), ("bad.mid", CORRUPT)]:
            paths[name] = os.path.join(songs, name)
            with open(paths[name], "wb") as f:
                f.write(data)

        r = run(tool, paths["first song.mid"], paths["third.mid"])
        check(r.returncode == 0, "two good files: exit 0 (%d, %s)" % (r.returncode, r.stderr))
        with open(os.path.join(songs, "FIRSTSON.FIL"), "rb") as f:
            song = f.read()
        check(len(song) == 137 and song[0x27:0x2F] == b"FIRSTSON", "FIRSTSON.FIL written beside the input")
        check(os.path.exists(os.path.join(songs, "THIRD.FIL")), "THIRD.FIL written")
        os.remove(os.path.join(songs, "THIRD.FIL"))

        # The run stops at the first failure; earlier files stay converted.
        r = run(tool, "--force", paths["first song.mid"], paths["TUNE.FIL"], paths["third.mid"])
        check(r.returncode == 1, "refused input: exit 1")
        check("Output file selected as input" in r.stderr, "refusal on stderr: %r" % r.stderr)
        check(not os.path.exists(os.path.join(songs, "THIRD.FIL")), "nothing after the failure")
        check("not converted: " + paths["third.mid"] in r.stderr, "the rest named: %r" % r.stderr)
        with open(paths["TUNE.FIL"], "rb") as f:
            check(f.read() == b"\xfe" * 200, "the refused file is untouched")

        r = run(tool, paths["bad.mid"])
        check(r.returncode == 1 and "MIDI file is corrupt" in r.stderr, "corrupt file: %r" % r.stderr)
        check(not os.path.exists(os.path.join(songs, "BAD.FIL")), "no output for a failed conversion")

        r = run(tool, os.path.join(songs, "missing.mid"))
        check(r.returncode == 1 and "missing.mid" in r.stderr, "missing file named: %r" % r.stderr)

        r = run(tool)
        check(r.returncode == 2 and "usage" in r.stderr, "no file: usage")
    if failures:
        print("%d failures" % len(failures))
        return 1
    print("eseq encode: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
