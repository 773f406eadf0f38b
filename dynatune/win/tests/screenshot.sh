#!/bin/bash
# Writes docs/dynatune.png: Dynatune's window, with frame, holding a song
# made here (a MIDI file with a title, a copyright line and a few hundred
# notes whose velocities spread around 72).
#   dynatune/win/tests/screenshot.sh WINDOWS_BUILD_DIR [OUTPUT.png]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=$(cd "${1:?usage: screenshot.sh WINDOWS_BUILD_DIR [OUTPUT.png]}" && pwd)
. "$root/scripts/shot-dpi.sh"
out=${2:-$root/docs/dynatune$shot_suffix.png}
if [ -z "${DISPLAY:-}" ]; then
  exec "$root/scripts/with-display.sh" "$0" "$build" "$out"
fi
exe="$build/dynatune/win/Dynatune.exe"
[ -f "$exe" ] || { echo "screenshot: $exe not built" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work/Moonlight Waltz.mid" <<'PY'
import random, struct, sys
random.seed(7)
def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(out)
def meta(kind, text):
    data = text.encode("latin-1")
    return b"\x00\xff" + bytes([kind]) + vlq(len(data)) + data
first = meta(3, "Moonlight Waltz") + meta(2, "Demo song, made for the screenshot") + b"\x00\xff\x2f\x00"
notes = b""
for i in range(420):
    v = max(20, min(118, int(random.gauss(72, 15))))
    key = 48 + (i * 7) % 24
    notes += b"\x00\x90" + bytes([key, v]) + b"\x60\x80" + bytes([key, 0x40])
notes += b"\x00\xff\x2f\x00"
def chunk(kind, data):
    return kind + struct.pack(">I", len(data)) + data
song = chunk(b"MThd", struct.pack(">HHH", 1, 2, 384)) + chunk(b"MTrk", first) + chunk(b"MTrk", notes)
open(sys.argv[1], "wb").write(song)
PY

export WINEPREFIX=${WINEPREFIX:-$build/$shot_prefix}
winpath() { echo "Z:$1" | tr / '\\'; }
"$root/cmake/wine-run.sh" explorer "/desktop=dynatune,$(px 600)x$(px 420)" "$(winpath "$exe")" "$(winpath "$work/Moonlight Waltz.mid")" &
wine_pid=$!
desktop=""
for _ in $(seq 1 150); do
  desktop=$(xdotool search --name "dynatune - Wine desktop" 2>/dev/null | head -n1 || true)
  if [ -n "$desktop" ]; then break; fi
  sleep 0.2
done
[ -n "$desktop" ] || { echo "screenshot: no Wine desktop" >&2; kill "$wine_pid"; exit 1; }
# The caption changes once the song is loaded; Wine shows no title to X
# inside a desktop, so wait until the picture stops changing instead.
prev=""
for _ in $(seq 1 50); do
  sleep 0.4
  import -window "$desktop" "$work/shot.png"
  sum=$(md5sum <"$work/shot.png")
  if [ "$sum" = "$prev" ]; then break; fi
  prev=$sum
done
mkdir -p "$(dirname "$out")"
cp "$work/shot.png" "$out"
kill "$wine_pid" 2>/dev/null || true
WINEPREFIX="$WINEPREFIX" wineserver -k 2>/dev/null || true
echo "wrote $out"
