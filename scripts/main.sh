#!/bin/bash
# The main job: converts songs with the eseq tool and builds the Windows
# programs. MIDI files named on the command line become E-SEQ songs, E-SEQ
# songs become MIDI files; with no names, the repository's demo songs are
# used. The new E-SEQ songs are then indexed in their folder's PIANODIR.FIL
# and the disk's rows are printed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ESEQ_BUILD_ROOT:-$root/build}
out=$root/out

"$root/scripts/setup.sh"

echo "== building the eseq tool"
cmake -S "$root" -B "$build/main" -G Ninja -DCMAKE_BUILD_TYPE=Release -DESEQ_TESTS=OFF >/dev/null
cmake --build "$build/main" -j2 >/dev/null
eseq=$build/main/tools/eseq/eseq

files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  rm -rf "$out/demo" && mkdir -p "$out/demo"
  mapfile -t files < <("$build/main/tools/gen/eseq-gen" "$out/demo")
  echo "== no songs named: using the demo songs in $out/demo"
fi

# E-SEQ songs are told apart from MIDI files by their first bytes.
declare -A songDirs=()
for f in "${files[@]}"; do
  if [ "$(head -c 4 "$f" 2>/dev/null | tr -d '\0')" = "MThd" ]; then
    echo "== encode $f"
    "$eseq" encode "$f"
    songDirs["$(dirname "$f")"]=1
  else
    echo "== decode $f"
    "$eseq" decode "$f"
  fi
done

for dir in "${!songDirs[@]}"; do
  echo "== index $dir"
  if [ -f "$dir/PIANODIR.FIL" ]; then
    "$eseq" index "$dir" rebuild >/dev/null
  else
    "$eseq" index "$dir" create >/dev/null
  fi
  "$eseq" index "$dir"
done

echo "== building the Windows programs"
cmake -S "$root" -B "$build/win-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DESEQ_TESTS=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" >/dev/null
cmake --build "$build/win-release" -j2 >/dev/null
mkdir -p "$out/bin"
for exe in Decodora Encodora Flopdex Dynatune eseq; do
  found=$(find "$build/win-release" -name "$exe.exe" -type f | head -n 1)
  [ -n "$found" ] && cp "$found" "$out/bin/"
done
echo "The Windows programs are in $out/bin:"
ls -1 "$out/bin"
cat <<MSG
Start one under Wine in a desktop session, for example:
  wine $out/bin/Decodora.exe
  wine $out/bin/Encodora.exe
  wine $out/bin/Flopdex.exe
  wine $out/bin/Dynatune.exe
or copy them to a Windows machine and run them there.
MSG
