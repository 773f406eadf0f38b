#!/bin/bash
# One Flopdex session inside a disk image under Wine (songs dropped in,
# indexed, reordered, a title edited, a song renamed), then the image
# checked by the host's own FAT tools: fsck.fat finds nothing to mend, and
# mdir lists the songs under the names the session left.
# Usage: image_session.sh WINE_RUN TEST_EXE
set -euo pipefail
wine_run=$1
test_exe=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
image="$work/SESSION.IMG"
# Wine's drive Z: is the Linux root.
export ESEQ_SCENARIO_IMAGE="Z:${image//\//\\}"
"$wine_run" "$test_exe" --gtest_brief=1 --gtest_filter=ImageWindow.SessionInsideAnImage
[ -f "$image" ] || { echo "the session left no image at $image" >&2; exit 1; }
fsck.fat -n "$image"
listing=$(MTOOLS_SKIP_CHECK=1 mdir -i "$image" ::)
echo "$listing"
for name in "VALSE    FIL" "NIGHT    FIL" "TOCCATA  FIL" "PIANODIR FIL"; do
  grep -q "^$name" <<<"$listing" || { echo "mdir does not list $name" >&2; exit 1; }
done
if grep -q "^NOCTURNE" <<<"$listing"; then
  echo "mdir still lists NOCTURNE.FIL, renamed in the session" >&2
  exit 1
fi
