#!/bin/bash
# Remakes every picture in docs/: each program's window at 96 DPI and at
# 144 DPI (docs/<program>.png, docs/<program>-144dpi.png), each run in a
# Wine desktop on a virtual display.
#   scripts/screenshots.sh NATIVE_BUILD WINDOWS_BUILD
# The native build makes Flopdex's song disk; the windows build (with its
# tests) holds the programs and the posing helpers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=${1:?usage: screenshots.sh NATIVE_BUILD WINDOWS_BUILD}
win=${2:?usage: screenshots.sh NATIVE_BUILD WINDOWS_BUILD}
for dpi in 96 144; do
  export SHOT_DPI=$dpi
  "$root/decodora/win/tests/screenshot.sh" "$win"
  "$root/encodora/win/tests/screenshot.sh" "$win"
  "$root/flopdex/win/tests/screenshot.sh" "$native" "$win"
  "$root/dynatune/win/tests/screenshot.sh" "$win"
done
