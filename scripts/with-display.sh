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
# Stop the Wine servers of this run's prefixes before the display goes: the
# named WINEPREFIX, and those under ESEQ_BUILD_ROOT when the test script set
# it. Others' prefixes are left alone, since a killed test can exit with 0.
prefixes=("${WINEPREFIX:-}")
if [ -n "${ESEQ_BUILD_ROOT:-}" ]; then
  mapfile -t -O 1 prefixes < <(find "$ESEQ_BUILD_ROOT" -maxdepth 4 -name 'wineprefix*' -type d 2>/dev/null)
fi
for p in "${prefixes[@]}"; do
  [ -n "$p" ] && WINEPREFIX="$p" wineserver -k 2>/dev/null
done
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
exit $rc
