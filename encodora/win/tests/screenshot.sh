#!/bin/bash
# Takes the screenshot of Encodora's drop window for the README.
# usage: encodora/win/tests/screenshot.sh WINDOWS_BUILD_DIR [OUTPUT.png]
# Runs Encodora.exe inside a Wine virtual desktop (so the window has its
# frame) on a virtual display, waits for the window, and captures the desktop.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=$(cd "${1:?usage: screenshot.sh WINDOWS_BUILD_DIR [OUTPUT.png]}" && pwd)
. "$root/scripts/shot-dpi.sh"
out=${2:-$root/docs/encodora$shot_suffix.png}
exe=$build/encodora/Encodora.exe
[ -f "$exe" ] || { echo "screenshot: $exe not built" >&2; exit 1; }

if [ -z "${ENCODORA_SHOT_INNER:-}" ]; then
  ENCODORA_SHOT_INNER=1 ESEQ_BUILD_ROOT="$build" exec "$root/scripts/with-display.sh" "$0" "$build" "$out"
fi

export ESEQ_BINARY_DIR=$build
export WINEPREFIX=$build/$shot_prefix
"$root/cmake/wine-run.sh" explorer "/desktop=encodora,$(px 400)x$(px 170)" "$exe" &
wine_pid=$!

# Wait (bounded) for the dialog to be mapped, then for its caption to paint.
win=""
for _ in $(seq 1 300); do
  win=$(xdotool search --onlyvisible --name '^Encodora$' 2>/dev/null | head -n1 || true)
  [ -n "$win" ] && break
  sleep 0.1
done
if [ -z "$win" ]; then
  echo "screenshot: the Encodora window did not appear" >&2
  WINEPREFIX=$WINEPREFIX wineserver -k || true
  exit 1
fi
desk=$(xdotool search --name 'encodora - Wine desktop' 2>/dev/null | head -n1 || true)
sleep 1  # let Wine finish painting the controls before the capture
mkdir -p "$(dirname "$out")"
if [ -n "$desk" ]; then
  import -window "$desk" "$out"
else
  import -window root -crop "$(px 400)x$(px 170)+0+0" "$out"
fi
WINEPREFIX=$WINEPREFIX wineserver -k || true
wait "$wine_pid" 2>/dev/null || true
echo "$out"
