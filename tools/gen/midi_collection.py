#!/usr/bin/python3
"""Writes COUNT MIDI files of 20 to 100 KB into DIR (format 1, a conductor
track and two voices of notes, pedal and program changes), the same files
on every run: a collection for timing eseq pack beside eseq encode.

usage: midi_collection.py COUNT DIR
"""
import os
import random
import struct
import sys


def var_len(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def track(events):
    body = b"".join(var_len(delta) + data for delta, data in events) + b"\x00\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + body


def song(rnd, size, number):
    title = ("Study %d" % number).encode()
    conductor = [(0, b"\xff\x03" + bytes([len(title)]) + title),
                 (0, b"\xff\x51\x03" + struct.pack(">I", 500000)[1:])]
    voices = []
    # Each note is about 8 bytes: on and off with their delta-times.
    notes = size // 16
    for channel in (0, 1):
        events = [(0, bytes([0xC0 | channel, rnd.randrange(8)]))]
        for i in range(notes):
            key = rnd.randrange(36, 96)
            events.append((rnd.choice((0, 30, 60, 120)), bytes([0x90 | channel, key, rnd.randrange(30, 120)])))
            events.append((rnd.choice((30, 60, 90)), bytes([0x80 | channel, key, 64])))
            if i % 32 == 0:
                events.append((0, bytes([0xB0 | channel, 64, 127 if i % 64 else 0])))
        voices.append(track(events))
    header = b"MThd" + struct.pack(">IHHH", 6, 1, 3, 480)
    return header + track(conductor) + b"".join(voices)


def main():
    count, folder = int(sys.argv[1]), sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    rnd = random.Random(2026)
    for n in range(count):
        data = song(rnd, rnd.randrange(20000, 97000), n + 1)
        with open(os.path.join(folder, "song%04d.mid" % (n + 1)), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
