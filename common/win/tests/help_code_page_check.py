#!/usr/bin/env python3
"""Every program's help text is shown as it is stored, in the Windows ANSI
code page (1252): a byte that page cannot show, or a character saved as
UTF-8 (which shows as two or three wrong ones, such as "Â±"), fails.

usage: help_code_page_check.py HELP.TXT...
"""
import re
import sys

# Bytes that code page 1252 leaves undefined, and controls other than tab and line ends.
UNDEFINED = {0x81, 0x8D, 0x8F, 0x90, 0x9D}
CONTROLS = set(range(0x20)) - {0x09, 0x0A, 0x0D} | {0x7F}
# A lead byte followed by continuation bytes: how UTF-8 writes a non-ASCII character.
UTF8 = re.compile(rb"[\xC2-\xF4][\x80-\xBF]+")


def faults(data):
    for line_no, line in enumerate(data.split(b"\n"), 1):
        for col, b in enumerate(line, 1):
            if b in UNDEFINED or b in CONTROLS:
                yield f"line {line_no}, column {col}: byte 0x{b:02X} has no character in code page 1252"
        for m in UTF8.finditer(line):
            try:
                ch = m.group().decode("utf-8")
            except UnicodeDecodeError:
                continue
            yield (f"line {line_no}, column {m.start() + 1}: {ch!r} is saved as UTF-8 "
                   f"({m.group().hex(' ')}); save it as the code page 1252 byte")


def main(paths):
    if not paths:
        print(__doc__, file=sys.stderr)
        return 2
    failed = False
    for path in paths:
        with open(path, "rb") as f:
            data = f.read()
        for fault in faults(data):
            print(f"{path}: {fault}", file=sys.stderr)
            failed = True
    # The check itself must see the fault it is for.
    assert list(faults("±1".encode("utf-8"))) and list(faults(b"\x81")) and list(faults(b"\x07"))
    assert not list(faults("Ü ±1 é\r\n\t".encode("cp1252")))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
