#!/usr/bin/python3
"""Round trip MIDI -> E-SEQ -> MIDI, read back by mido (a MIDI library this
project did not write).

A multi-track file with tempo changes, chords, pedals, system exclusive
messages and text events is written with mido, encoded by `eseq encode`,
decoded by `eseq decode` (Decodora's conversion), and read with mido. Every
note must come back at its clock time within what the grouping rule allows:
at most 3 E-SEQ ticks early (a record up to 2 ticks late shares the last
written time, and ticks are truncated), and late only by the 3-tick steps
that spread a pile of simultaneous records. The expected written time of
each record is worked out here from the rule, independently of the encoder.

usage: roundtrip_check.py ESEQ_TOOL
"""
import os
import random
import subprocess
import sys
import tempfile

import mido

TICKS_PER_MINUTE = 44928  # 117 BPM x 384
DIVISION = 480
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def make_song(path):
    """Four tracks: conductor (title, tempo map, markers), piano (chords,
    sustain pedal, sysex), strings (channel prefix, program, bends, ties with
    the piano), drums on channel 10."""
    rnd = random.Random(1234)
    mid = mido.MidiFile(type=1, ticks_per_beat=DIVISION)
    q = DIVISION

    def track(events):
        # events: (tick, message); sorted stably, written with delta-times
        t = mido.MidiTrack()
        last = 0
        for tick, msg in sorted(events, key=lambda e: e[0]):
            t.append(msg.copy(time=tick - last))
            last = tick
        mid.tracks.append(t)

    cond = [(0, mido.MetaMessage("track_name", name="Round Trip Study")),
            (0, mido.MetaMessage("track_name", name="Second line")),
            (0, mido.MetaMessage("set_tempo", tempo=500000))]
    tempos = [600000, 428571, 750000, 350000, 1000000, 500000]
    for i, tempo in enumerate(tempos):
        at = (i + 1) * 8 * q + (i * 37) % q  # some off the beat
        cond.append((at, mido.MetaMessage("set_tempo", tempo=tempo)))
        cond.append((at, mido.MetaMessage("marker", text="part %d" % (i + 2))))
    cond.append((3 * q, mido.MetaMessage("text", text="dolce")))
    track(cond)

    piano = [(0, mido.Message("program_change", channel=0, program=0)),
             (0, mido.Message("sysex", data=[0x7E, 0x7F, 0x09, 0x01])),
             (q // 2, mido.Message("control_change", channel=0, control=64, value=127))]
    tick = q  # the first note a little after the first written record
    while tick < 56 * q:
        size = rnd.choice([1, 1, 2, 3, 4, 6])
        root = rnd.randrange(40, 70)
        length = rnd.choice([q // 4, q // 2, q, 2 * q])
        for k in range(size):
            key = root + [0, 4, 7, 12, 16, 19][k]
            piano.append((tick, mido.Message("note_on", channel=0, note=key, velocity=rnd.randrange(30, 120))))
            piano.append((tick + length - 5, mido.Message("note_off", channel=0, note=key, velocity=64)))
        if rnd.random() < 0.2:
            piano.append((tick, mido.Message("control_change", channel=0, control=64, value=0)))
            piano.append((tick + 7, mido.Message("control_change", channel=0, control=64, value=127)))
        if rnd.random() < 0.05:
            piano.append((tick + 3, mido.Message("sysex", data=[0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00])))
        if rnd.random() < 0.1:
            piano.append((tick, mido.Message("control_change", channel=0, control=67, value=127)))
            piano.append((tick + q, mido.Message("control_change", channel=0, control=67, value=0)))
        tick += rnd.choice([q // 4, q // 2, q // 2, q, 1, 2, 5])
    piano.append((tick + q, mido.Message("control_change", channel=0, control=64, value=0)))
    piano.insert(0, (0, mido.MetaMessage("track_name", name="Piano")))
    track(piano)

    strings = [(0, mido.MetaMessage("track_name", name="Strings")),
               (0, mido.MetaMessage("channel_prefix", channel=1)),
               (0, mido.Message("program_change", channel=1, program=48))]
    for bar in range(14):
        at = bar * 4 * q
        key = 55 + (bar * 5) % 12
        strings.append((at, mido.Message("note_on", channel=1, note=key, velocity=70)))  # ties with the piano
        strings.append((at + 4 * q - 1, mido.Message("note_on", channel=1, note=key, velocity=0)))
        strings.append((at + q, mido.Message("pitchwheel", channel=1, pitch=600)))
        strings.append((at + 2 * q, mido.Message("pitchwheel", channel=1, pitch=0)))
        strings.append((at + 2 * q, mido.MetaMessage("lyrics", text="la")))
    track(strings)

    drums = [(0, mido.MetaMessage("track_name", name="Drums"))]
    for beat in range(56):
        drums.append((beat * q, mido.Message("note_on", channel=9, note=42, velocity=60)))
        drums.append((beat * q + 30, mido.Message("note_on", channel=9, note=42, velocity=0)))
        if beat % 2 == 0:
            drums.append((beat * q, mido.Message("note_on", channel=9, note=36, velocity=100)))
            drums.append((beat * q + 30, mido.Message("note_off", channel=9, note=36)))
    track(drums)
    mid.save(path)


def expected_records(path):
    """The written records of the MIDI file in merged order, each with its
    exact E-SEQ tick (no truncation, lead-in applied), its target (truncated)
    and its written tick by the grouping rule."""
    mid = mido.MidiFile(path)
    division = mid.ticks_per_beat
    tempo = 500000
    elapsed = 0
    clock_started = False
    awaiting_sound = True
    sound_pending = False
    written = 0
    pile = 0
    records = []
    # mido merges tracks by time, ties in track order, file order within a track.
    for msg in mido.merge_tracks(mid.tracks):
        elapsed += msg.time * tempo
        if msg.type == "set_tempo":
            tempo = msg.tempo
            continue
        if msg.is_meta and msg.type != "channel_prefix":
            continue
        if awaiting_sound and ((msg.type == "note_on" and msg.velocity > 0) or
                               (msg.type == "control_change" and msg.control in (64, 67) and msg.value != 0)):
            awaiting_sound, sound_pending = False, True
        # the time step
        if not clock_started:
            clock_started, elapsed = True, 0
        if sound_pending:
            sound_pending = False
            elapsed = max(elapsed, 1000000 * division)
        exact = elapsed / division * TICKS_PER_MINUTE / 60000000
        target = (elapsed // division) * TICKS_PER_MINUTE // 60000000
        if target > written:
            gap = target - written
        else:
            pile += 1
            gap = pile
        if gap >= 3:
            pile = 0
            written += gap
        records.append((msg, exact, written))
    return records


def check_round_trip(src, back):
    """The MIDI file decoded back from src's song against src: every note at
    the time the grouping rule gives, nothing else lost."""
    records = expected_records(src)
    decoded = mido.MidiFile(back)
    check(decoded.type == 0 and len(decoded.tracks) == 1, "decoded file is format 0 with one track")
    tick, got = 0, []
    for msg in decoded.tracks[0]:
        tick += msg.time
        if not msg.is_meta:
            got.append((tick, msg))
    names = [m.name for m in decoded.tracks[0] if m.type == "track_name"]
    check(names and names[0].rstrip() == "Round Trip StudySecond line", "title from the track names: %r" % names)

    # The decoder starts the music at its first event: times count from there.
    first_written = records[0][2]
    first_exact = records[0][1]
    per_ms = TICKS_PER_MINUTE / 60000.0
    notes = [(m, e, w) for m, e, w in records if m.type == "note_on" and m.velocity > 0]
    got_notes = [(t, m) for t, m in got if m.type == "note_on" and m.velocity > 0]
    check(len(notes) == len(got_notes), "note count %d, decoded %d" % (len(notes), len(got_notes)))
    worst_early = worst_late = 0.0
    for (m, exact, written), (t, g) in zip(notes, got_notes):
        what = "note %d ch %d at %.2f ticks" % (m.note, m.channel, exact)
        check((g.note, g.channel, g.velocity) == (m.note, m.channel, m.velocity), what + ": same note")
        check(t == written - first_written, what + ": decoded at %d, rule gives %d" % (t, written - first_written))
        # Against the unquantised clock time: never more than 3 ticks early;
        # late only by the pile steps the rule made.
        error = t - (exact - first_exact)
        pile_delay = max(0, written - int(exact))
        check(-3 <= error <= pile_delay + 1, what + ": off by %.2f ticks (pile %d)" % (error, pile_delay))
        worst_early = min(worst_early, error)
        worst_late = max(worst_late, error)
    # Nothing else lost: the other kinds arrive in the same numbers.
    for kind in ("control_change", "program_change", "pitchwheel", "sysex"):
        want = sum(1 for m, _, _ in records if m.type == kind)
        have = sum(1 for _, m in got if m.type == kind)
        check(want == have, "%s: %d sent, %d back" % (kind, want, have))
    prefixes = [m for m in decoded.tracks[0] if m.type == "channel_prefix"]
    check(len(prefixes) == 1 and prefixes[0].channel == 1, "channel prefix carried")
    total = max(t for t, _ in got) / per_ms / 1000
    print("%d notes, %d records, %.1f s; worst %.2f ticks early, %.2f late (%.1f / %.1f ms)"
          % (len(notes), len(records), total, -worst_early, worst_late,
             -worst_early / per_ms, worst_late / per_ms))


def main():
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as d:
        src = os.path.join(d, "study.mid")
        make_song(src)
        subprocess.run([tool, "encode", src], check=True, stdout=subprocess.DEVNULL)
        song = os.path.join(d, "STUDY.FIL")
        back = os.path.join(d, "back.mid")
        subprocess.run([tool, "decode", song, "-o", back], check=True, stdout=subprocess.DEVNULL)

        check_round_trip(src, back)
    if failures:
        print("%d failures" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
