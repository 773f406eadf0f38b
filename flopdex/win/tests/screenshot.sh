#!/bin/bash
# Writes docs/flopdex.png: the Flopdex main window on a small song disk,
# and docs/flopdex-help.png: its help window (F1) open over it.
#   flopdex/win/tests/screenshot.sh NATIVE_BUILD WINDOWS_BUILD [OUT.png]
# The native build makes the songs and the index (eseq-gen, eseq encode,
# eseq index); the windows build's flopdex_shot.exe shows the real window
# inside a Wine desktop on a virtual display.
set -euo pipefail
here=$(cd "$(dirname "$0")/../../.." && pwd)
native=$(cd "$1" && pwd)
win=$(cd "$2" && pwd)
. "$here/scripts/shot-dpi.sh"
out=${3:-$here/docs/flopdex$shot_suffix.png}
mkdir -p "$(dirname "$out")"

disk=$(mktemp -d)
trap 'rm -rf "$disk"' EXIT
"$native/tools/gen/eseq-gen" "$disk" >/dev/null
(cd "$disk" && "$native/tools/eseq/eseq" encode ./*.mid >/dev/null && rm -f ./*.mid)
eseq=("$native/tools/eseq/eseq" index "$disk")
"${eseq[@]}" create >/dev/null
"${eseq[@]}" title "PIANO SHOWCASE - VOLUME 1" >/dev/null
"${eseq[@]}" move WALTZ.FIL --first >/dev/null
"${eseq[@]}" remove TOCCATA.FIL >/dev/null
rm "$disk/NOCTURNE.FIL"   # an entry whose song is missing
printf 'Disk notes\r\n' >"$disk/README.TXT"

export ESEQ_BINARY_DIR="$win"
export WINEPREFIX="$win/$shot_prefix"
# The folder appears as drive A:, as a diskette would.
mkdir -p "$WINEPREFIX/dosdevices"
ln -sfn "$disk" "$WINEPREFIX/dosdevices/a:"
trap 'rm -rf "$disk"; rm -f "$WINEPREFIX/dosdevices/a:"' EXIT
# shot OUT.png HEIGHT WINDOW_NAME [help]
shot() {
  local exe="$win/flopdex/flopdex_shot.exe"
  "$here/cmake/wine-run.sh" explorer "/desktop=flopdex,$(px 724)x$(px "$2")" "$exe" 'A:\' ${4:-} &
  local pid=$!
  # Wait, bounded, for the window to show its rows.
  local id=""
  for _ in $(seq 1 150); do
    id=$(xdotool search --name "$3" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && break
    sleep 0.2
  done
  [ -n "$id" ] || { echo "screenshot: window did not appear" >&2; kill "$pid"; return 1; }
  desk=$(xdotool search --name "flopdex - Wine desktop" 2>/dev/null | head -1 || true)
  sleep 1   # let the list paint once
  import -window "${desk:-root}" "$1"
  xdotool windowclose "$id" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
help_out=${out%.png}
help_out=${help_out%"$shot_suffix"}-help$shot_suffix.png
both() {
  set -euo pipefail
  shot "$out" 334 "^Flopdexing - "
  shot "$help_out" 560 "^Flopdex Help$" help
}
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  both
else
  export -f shot both
  export here win disk out help_out dpi
  export -f px
  "$here/scripts/with-display.sh" bash -c both
fi
echo "wrote $out $help_out"
