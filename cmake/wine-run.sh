#!/bin/sh
# Runs a Windows program under Wine, for ctest and the scripts. The prefix
# lives in the build folder (WINEPREFIX may name another) and is booted once.
set -e
if [ -z "$WINEPREFIX" ]; then
  WINEPREFIX="${ESEQ_BINARY_DIR:-$PWD}/wineprefix"
fi
export WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
(
  flock 9
  if [ ! -f "$WINEPREFIX/.booted" ]; then
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w || true
    touch "$WINEPREFIX/.booted"
  fi
) 9>"$WINEPREFIX.lock"
exec wine "$@"
