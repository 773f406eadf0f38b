#!/usr/bin/python3
"""The player's messages against the decoded MIDI file as mido (a MIDI
parser this project did not write) reads it: for the demo songs, a large
generated song, and MIDI files (the demo ones and random ones made here
with mido) encoded by the suite, every message the player sends comes at
the time of the same message in the MIDI file that `eseq decode` writes,
within 1 ms, in the same order. The MIDI files themselves, played as they
are, are checked the same way.

usage: player_mido_check.py ESEQ_TOOL ESEQ_GEN PLAYER_DUMP
"""
import glob
import os
import random
import subprocess
import sys
import tempfile

import mido

TOLERANCE_US = 1000
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def player_messages(dump, path):
    r = subprocess.run([dump, path], capture_output=True, text=True)
    check(r.returncode == 0, f"{path}: player_dump exit {r.returncode} {r.stderr}")
    lines = r.stdout.split("\n")
    end = int(lines[0].split()[1])
    out = []
    for line in lines[1:]:
        if not line:
            continue
        t, hexbytes = line.split()
        data = bytes.fromhex(hexbytes)
        if data[0] < 0x80 or data[0] >= 0xF0:
            # A system exclusive packet: mido gives its bytes without the
            # F0 that opens the first and the F7 that ends the last.
            data = data[1:] if data[0] == 0xF0 else data
            data = data[:-1] if data and data[-1] == 0xF7 else data
            out.append((int(t), ("sysex", bytes(data))))
        else:
            out.append((int(t), ("channel", data)))
    return end, out


def mido_messages(path):
    mid = mido.MidiFile(path)
    t, out, end = 0.0, [], 0.0
    for msg in mid:  # tracks merged, times in seconds through the tempo map
        t += msg.time
        if msg.type == "end_of_track":
            end = max(end, t)
        if msg.is_meta:
            continue
        if msg.type == "sysex":
            out.append((t * 1e6, ("sysex", bytes(msg.data))))
        else:
            out.append((t * 1e6, ("channel", bytes(msg.bytes()))))
    return end * 1e6, out, mid.type


def compare(name, dump, midi_path, played_path, exact_order=True):
    end, played = player_messages(dump, played_path)
    mido_end, expected, midi_type = mido_messages(midi_path)
    check(len(played) == len(expected),
          f"{name}: {len(played)} messages played, {len(expected)} in the MIDI file")
    if not exact_order or midi_type == 1:
        # Tracks merged at equal times may come in another order: pair the
        # same messages in time order.
        played = sorted(played, key=lambda e: (e[1], e[0]))
        expected = sorted(expected, key=lambda e: (e[1], e[0]))
    worst = 0.0
    for i, ((pt, pm), (et, em)) in enumerate(zip(played, expected)):
        if pm != em:
            check(False, f"{name}: message {i} is {pm}, the MIDI file has {em}")
            break
        worst = max(worst, abs(pt - et))
    check(worst <= TOLERANCE_US, f"{name}: a message {worst:.0f} us off its time")
    check(abs(end - mido_end) <= TOLERANCE_US, f"{name}: ends at {end} us, the file at {mido_end:.0f}")
    print(f"{name}: {len(played)} messages, at most {worst:.1f} us off")


def random_midi(path, seed):
    rng = random.Random(seed)
    mid = mido.MidiFile(type=rng.choice([0, 1]), ticks_per_beat=rng.choice([96, 120, 384, 480, 960]))
    tracks = 1 if mid.type == 0 else rng.randint(2, 4)
    for n in range(tracks):
        track = mido.MidiTrack()
        mid.tracks.append(track)
        channel = n % 16
        held = []
        for _ in range(rng.randint(50, 300)):
            delta = rng.choice([0, 0, 1, 7, 60, 240, 1000])
            kind = rng.random()
            if n == 0 and kind < 0.05:
                track.append(mido.MetaMessage("set_tempo", tempo=rng.randint(200000, 1500000),
                                              time=delta))
            elif kind < 0.5:
                note = rng.randint(21, 108)
                held.append(note)
                track.append(mido.Message("note_on", channel=channel, note=note,
                                          velocity=rng.randint(1, 127), time=delta))
            elif kind < 0.8 and held:
                track.append(mido.Message("note_off", channel=channel,
                                          note=held.pop(rng.randrange(len(held))), velocity=64,
                                          time=delta))
            elif kind < 0.9:
                track.append(mido.Message("control_change", channel=channel, control=64,
                                          value=rng.choice([0, 127]), time=delta))
            elif kind < 0.95:
                track.append(mido.Message("program_change", channel=channel,
                                          program=rng.randint(0, 127), time=delta))
            else:
                track.append(mido.Message("pitchwheel", channel=channel,
                                          pitch=rng.randint(-8192, 8191), time=delta))
    mid.save(path)


def run(args):
    r = subprocess.run(args, capture_output=True, text=True)
    check(r.returncode == 0, f"{' '.join(args)}: exit {r.returncode} {r.stderr}")


def main():
    tool, gen, dump = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as d:
        run([gen, d])
        run([dump, "--large", "300000", os.path.join(d, "LARGE.FIL")])
        for seed in range(12):
            random_midi(os.path.join(d, f"random{seed:02}.mid"), seed)
        midis = sorted(glob.glob(os.path.join(d, "*.mid")))
        for m in midis:
            compare(os.path.basename(m) + " as it is", dump, m, m)
        run([tool, "encode"] + midis)
        songs = sorted(glob.glob(os.path.join(d, "*.FIL")))
        check(len(songs) == len(midis) + 3, f"{len(songs)} songs to play")
        for song in songs:
            out = song[:-4] + ".decoded.mid"
            run([tool, "decode", song, "-o", out])
            compare(os.path.basename(song), dump, out, song)
    print(f"{'FAILED' if failures else 'passed'}: {len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
