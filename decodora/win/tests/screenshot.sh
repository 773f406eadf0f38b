#!/bin/bash
# Writes docs/decodora.png: Decodora's main window in a Wine desktop, the
# Open dialog of the start cancelled, the mouse resting on the Open button
# of the toolbar and its tooltip shown. With SHOT_DPI=144 (see
# scripts/shot-dpi.sh), docs/decodora-144dpi.png: the window without the tip.
# usage: decodora/win/tests/screenshot.sh [WINDOWS_BUILD_DIR]   (default build/win)
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=$(cd "${1:-$root/build/win}" && pwd)
pose=$build/decodora/decodora_pose.exe
if [ ! -f "$pose" ]; then
  echo "screenshot: $pose not found; build the windows build (with tests) first" >&2
  exit 1
fi
. "$root/scripts/shot-dpi.sh"
export WINEPREFIX=$build/$shot_prefix ESEQ_BUILD_ROOT=$build
out=$root/docs/decodora$shot_suffix.png
if [ "$dpi" != 96 ]; then export SHOT_PLAIN=1; fi  # the toolbar button's place is measured at 96 DPI

# Waits (at most $1 tenths of a second) until the screen differs from the
# picture in $2.
wait_change() {
  for _ in $(seq "$1"); do
    import -window root "$tmp/now.png"
    [ "$(compare -metric AE "$2" "$tmp/now.png" null: 2>&1 || true)" != "0" ] && return 0
    sleep 0.1
  done
  return 1
}

shoot() {
  set -euo pipefail
  tmp=$(mktemp -d)
  import -window root "$tmp/empty.png"
  ready=$tmp/ready
  # The pose program and Decodora run inside one Wine desktop window.
  "$root/cmake/wine-run.sh" explorer "/desktop=decodora,$(px 720)x$(px 420)" "$pose" "$(winepath -w "$ready")" &
  local wine=$!
  for _ in $(seq 1200); do [ -f "$ready" ] && break; sleep 0.1; done
  [ -f "$ready" ] || { echo "screenshot: the program did not come up" >&2; exit 1; }
  import -window root "$tmp/before.png"
  if [ -n "${SHOT_PLAIN:-}" ]; then
    sleep 0.5
    import -window root -crop "$(px 560)x$(px 330)+0+0" +repage "$out"
    wineserver -k || true
    wait "$wine" 2>/dev/null || true
    rm -rf "$tmp"
    return 0
  fi
  # The window sits at the desktop's top left; the Open button is the
  # first one of the toolbar, under the menu bar.
  xdotool mousemove 23 57
  wait_change 50 "$tmp/before.png" || true  # the button lights up
  cp "$tmp/now.png" "$tmp/hot.png"
  wait_change 50 "$tmp/hot.png" || { echo "screenshot: no tooltip" >&2; exit 1; }
  sleep 0.3  # the tooltip finishes drawing
  import -window root -crop 560x330+0+0 +repage "$out"
  wineserver -k || true
  wait "$wine" 2>/dev/null || true
  rm -rf "$tmp"
}

mkdir -p "$root/docs"
if [ -z "${DISPLAY:-}" ]; then
  export -f shoot wait_change
  export root pose out dpi
  export -f px
  "$root/scripts/with-display.sh" bash -c shoot
else
  shoot
fi
echo "wrote $out"
