#!/bin/bash
# The main job: converts songs with the eseq tool and builds the Windows
# programs. MIDI files named on the command line become E-SEQ songs, E-SEQ
# songs become MIDI files; with no names, the repository's demo songs are
# used. The new E-SEQ songs are then indexed in their folder's PIANODIR.FIL
# and the disk's rows are printed. Last, the Windows programs are built into
# out/bin with the setup program and the portable archive beside them, and
# the commands that open the new files under Wine are printed. An output
# that exists already stops the job, unless --force is given first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ESEQ_BUILD_ROOT:-$root/build}
out=$root/out

"$root/scripts/setup.sh"

echo "== building the eseq tool"
cmake -S "$root" -B "$build/main" -G Ninja -DCMAKE_BUILD_TYPE=Release -DESEQ_TESTS=OFF >/dev/null
cmake --build "$build/main" -j2 >/dev/null
eseq=$build/main/tools/eseq/eseq

force=()
if [ "${1:-}" = "--force" ]; then
  force=(--force)
  shift
fi
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  rm -rf "$out/demo" && mkdir -p "$out/demo"
  mapfile -t files < <("$build/main/tools/gen/eseq-gen" "$out/demo")
  echo "== no songs named: using the demo songs in $out/demo"
fi

# E-SEQ songs are told apart from MIDI files by their first bytes.
declare -A songDirs=()
madeSongs=()
madeMidi=()
encoded=()
decoded=()
for f in "${files[@]}"; do
  if [ "$(head -c 4 "$f" 2>/dev/null | tr -d '\0')" = "MThd" ]; then
    echo "== encode $f"
    made=$("$eseq" encode "${force[@]}" "$f")
    echo "$made"
    madeSongs+=("${made##* -> }")
    encoded+=("$f")
    songDirs["$(dirname "$f")"]=1
  else
    echo "== decode $f"
    made=$("$eseq" decode "${force[@]}" "$f")
    echo "$made"
    madeMidi+=("$made")
    decoded+=("$f")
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

echo "== building the Windows programs, the setup program and the portable archive"
cmake -S "$root" -B "$build/win-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DESEQ_TESTS=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" >/dev/null
cmake --build "$build/win-release" -j2 >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/win-release/CMakeCache.txt")
release=$build/win-release/install
rm -rf "$out/bin" && mkdir -p "$out/bin"
cp "$release/eseq-suite-$version"/* "$out/bin/"
rm -f "$out"/eseq-suite-*
cp "$release/eseq-suite-$version-setup.exe" "$release/eseq-suite-$version.zip" "$out/"
echo "The Windows programs are in $out/bin:"
ls -1 "$out/bin"
echo "Setup program (installs them under Program Files, with Start-menu shortcuts and an uninstaller):"
echo "  $out/eseq-suite-$version-setup.exe"
echo "The same files to run from a folder or a USB stick:"
echo "  $out/eseq-suite-$version.zip"

# A Linux path as the programs under Wine take it (drive Z: is /), quoted
# for the shell.
winpath() { printf "'Z:%s'" "$(printf '%s' "$(realpath "$1")" | tr '/' '\\')"; }

echo
echo "Open the new files under Wine in a desktop session:"
# Neither Decodora on a song made from a MIDI file nor Encodora on a MIDI
# file made from a song: each would replace the file it was made from.
# Each converter on the files it was given makes the same files again.
for f in "${decoded[@]}"; do
  echo "  wine $out/bin/Decodora.exe $(winpath "$f")   (Open dialog filled in: confirm to convert)"
done
for f in "${encoded[@]}"; do
  echo "  wine $out/bin/Encodora.exe $(winpath "$f")   (converts it and ends)"
done
for f in "${madeSongs[@]}" "${madeMidi[@]}"; do
  echo "  wine $out/bin/Dynatune.exe $(winpath "$f")"
done
for dir in "${!songDirs[@]}"; do
  echo "  wine $out/bin/Flopdex.exe      (then choose the folder $(winpath "$dir"))"
done
echo "Under Debian's Wine, copy its fonts into your prefix once, so that the"
echo "title-bar buttons and the dialog font look right:"
echo "  cp /usr/share/wine/fonts/marlett.ttf /usr/share/wine/fonts/tahoma*.ttf \"\${WINEPREFIX:-\$HOME/.wine}/drive_c/windows/Fonts/\""
echo "On Windows, run the setup program, or unpack the archive and start the programs from its folder."
