#!/bin/bash
# Runs a command with a virtual X display (Xvfb) for Windows programs under
# Wine, then stops the display and the Wine servers it started.
set -u
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
read -r -t 20 num <"$fifo"
rm -f "$fifo"
if [ -z "${num:-}" ]; then
  echo "with-display: Xvfb did not start" >&2
  kill "$xvfb" 2>/dev/null
  exit 1
fi
export DISPLAY=":$num"
"$@"
rc=$?
# Stop every Wine server of the prefixes used here before the display goes.
for p in "${WINEPREFIX:-}" $(find "${ESEQ_BUILD_ROOT:-$PWD}" -maxdepth 4 -name wineprefix -type d 2>/dev/null); do
  [ -n "$p" ] && WINEPREFIX="$p" wineserver -k 2>/dev/null
done
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
exit $rc
