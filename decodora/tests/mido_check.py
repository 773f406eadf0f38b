#!/usr/bin/python3
"""Independent check of the E-SEQ to MIDI conversion: the eseq tool decodes
the repository's demo songs, and mido (a MIDI parser this project did not
write) reads the results back. The expected events come from the demo
songs' description in tools/gen/demo_eseq.cpp, not from the converter.

usage: mido_check.py ESEQ_TOOL ESEQ_GEN
"""
import os
import subprocess
import sys
import tempfile

import mido

QUARTER = 384
BAR = 3 * QUARTER
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def absolute(track):
    t, out = 0, []
    for msg in track:
        t += msg.time
        out.append((t, msg))
    return out


def find(events, tick, pred):
    return any(t == tick and pred(m) for t, m in events)


def check_waltz(path):
    mid = mido.MidiFile(path)
    check(mid.type == 0 and len(mid.tracks) == 1, "WALTZ: format 0 with one track")
    check(mid.ticks_per_beat == 384, "WALTZ: 384 ticks per quarter note")
    ev = absolute(mid.tracks[0])
    check(ev[0] == (0, mido.MetaMessage("set_tempo", tempo=512820)), "WALTZ: opening tempo 117 BPM")
    check(find(ev, 0, lambda m: m.type == "track_name" and m.name == "Demo Waltz      In C Major"),
          "WALTZ: track name from both title lines")
    # The lead-in is dropped: the music starts at tick 0.
    check(find(ev, 0, lambda m: m.type == "program_change" and m.program == 0), "WALTZ: program at 0")
    check(find(ev, 0, lambda m: m.type == "control_change" and m.control == 64 and m.value == 127),
          "WALTZ: pedal down at 0")
    basses = [48, 43, 48, 53, 48, 43, 43, 48]
    for bar, bass in enumerate(basses):
        start = bar * BAR
        vel = 80 if bar % 2 == 0 else 72
        check(find(ev, start, lambda m: m.type == "note_on" and m.note == bass and m.velocity == vel),
              f"WALTZ: bass {bass} of bar {bar} at {start}")
        check(find(ev, start + QUARTER, lambda m: m.type == "note_on" and m.note == bass
                   and m.velocity == 0), f"WALTZ: bass of bar {bar} released a beat later")
        for beat in (1, 2):
            chord = [m for t, m in ev if t == start + beat * QUARTER and m.type == "note_on"
                     and m.velocity == vel - 16]
            check(len(chord) == 3, f"WALTZ: three-note chord on beat {beat + 1} of bar {bar}")
        if bar % 2 == 0 and bar > 0:
            check(find(ev, start, lambda m: m.type == "control_change" and m.control == 64
                       and m.value == 0), f"WALTZ: pedal up at bar {bar}")
    ons = [m for _, m in ev if m.type == "note_on" and m.velocity > 0]
    offs = [m for _, m in ev if m.type == "note_on" and m.velocity == 0]
    check(len(ons) == 56 and len(offs) == 56, "WALTZ: 56 notes, each released")
    # Ratio 900 at bar 6: 60,000,000,000 / (900 * 117).
    check(find(ev, 6 * BAR, lambda m: m.type == "set_tempo" and m.tempo == 569800),
          "WALTZ: tempo ratio 900 at bar 6")
    end = 8 * BAR
    check(find(ev, end, lambda m: m.type == "sysex" and list(m.data) == [0x43, 0x10, 0x4C]),
          "WALTZ: first sysex packet at the end of the music")
    check(find(ev, end + 48, lambda m: m.type == "sysex" and list(m.data) == [0, 0, 0x7E, 0]),
          "WALTZ: continuation packet 48 ticks later")
    check(ev[-1][0] == end + 48 + 1498 and ev[-1][1].type == "end_of_track",
          "WALTZ: end of track after the tail of 1,498 ticks")


def check_etude(path):
    mid = mido.MidiFile(path)
    ev = absolute(mid.tracks[0])
    check(ev[0] == (0, mido.MetaMessage("set_tempo", tempo=625000)), "ETUDE: opening tempo 96 BPM")
    check(find(ev, 0, lambda m: m.type == "channel_prefix" and m.channel == 0),
          "ETUDE: channel prefix at 0")
    melody = [72, 71, 72, 74, 76, 74, 72, 71]
    for bar, note in enumerate(melody):
        start = bar * 4 * (QUARTER // 2)
        check(find(ev, start, lambda m: m.type == "note_on" and m.channel == 1 and m.note == note),
              f"ETUDE: melody note {note} at {start}")
        check(find(ev, start + 4 * (QUARTER // 2), lambda m: m.type == "note_off" and m.channel == 1
                   and m.note == note and m.velocity == 64), f"ETUDE: melody note {note} released")
    lefts = [(t, m.note) for t, m in ev if m.type == "note_on" and m.channel == 0]
    check(len(lefts) == 32 and all(t % (QUARTER // 2) == 0 for t, _ in lefts),
          "ETUDE: 32 accompaniment notes on eighths")


def run_tool(args):
    return subprocess.run(args, capture_output=True, text=True)


def main():
    tool, gen = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as d:
        subprocess.run([gen, d], check=True, capture_output=True)
        # Without -o the MIDI file lands beside the song, extension MID.
        r = run_tool([tool, "decode", os.path.join(d, "WALTZ.FIL")])
        check(r.returncode == 0, f"decode WALTZ.FIL: exit {r.returncode} {r.stderr}")
        check_waltz(os.path.join(d, "WALTZ.MID"))
        out = os.path.join(d, "etude-out.mid")
        r = run_tool([tool, "decode", os.path.join(d, "ETUDE.FIL"), "-o", out])
        check(r.returncode == 0, f"decode ETUDE.FIL -o: exit {r.returncode} {r.stderr}")
        check_etude(out)

        # A song cut before its end mark: the converter's message, exit 1,
        # and no MIDI file.
        with open(os.path.join(d, "WALTZ.FIL"), "rb") as f:
            data = f.read()
        with open(os.path.join(d, "cut.fil"), "wb") as f:
            f.write(data[:-1])
        r = run_tool([tool, "decode", os.path.join(d, "cut.fil")])
        check(r.returncode == 1 and "ESEQ file is corrupt" in r.stderr,
              f"cut song: exit 1 with the message ({r.returncode} {r.stderr!r})")
        check(not os.path.exists(os.path.join(d, "CUT.MID")), "cut song: no MIDI file")
        with open(os.path.join(d, "text.fil"), "wb") as f:
            f.write(b"not a song at all, just some words")
        r = run_tool([tool, "decode", os.path.join(d, "text.fil")])
        check(r.returncode == 1 and "Not a recognized ESEQ file format" in r.stderr,
              f"text file: exit 1 with the message ({r.returncode} {r.stderr!r})")
        for args in ([], ["a.fil", "b.fil"], ["a.fil", "-o"], ["-x", "a.fil"]):
            r = run_tool([tool, "decode"] + args)
            check(r.returncode == 2, f"usage error {args}: exit 2 ({r.returncode})")
    print(f"{'FAILED' if failures else 'passed'}: {len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
