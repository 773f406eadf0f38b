#!/bin/sh
# Runs a Windows program under Wine, for ctest and the scripts. The prefix
# lives in the build folder (WINEPREFIX may name another) and is booted once.
set -e
if [ -z "$WINEPREFIX" ]; then
  WINEPREFIX="${ESEQ_BINARY_DIR:-$PWD}/wineprefix"
fi
export WINEPREFIX
export WINEDEBUG=-all
# No Mono or Gecko add-on questions; and no menu entries on the Linux
# desktop for the shortcuts the installer test makes.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir -p "$WINEPREFIX"
(
  flock 9
  if [ ! -f "$WINEPREFIX/.booted" ]; then
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w || true
    touch "$WINEPREFIX/.booted"
  fi
  # Debian's Wine does not find its own fonts: without these the title-bar
  # buttons (Marlett) show letters and "MS Shell Dlg" falls back to a wider
  # font than Tahoma. Copied into prefixes booted before this step, too.
  fonts="$WINEPREFIX/drive_c/windows/Fonts"
  if [ -d /usr/share/wine/fonts ] && [ -d "$fonts" ]; then
    for f in /usr/share/wine/fonts/marlett.ttf /usr/share/wine/fonts/tahoma*.ttf; do
      if [ -f "$f" ] && [ ! -f "$fonts/$(basename "$f")" ]; then cp "$f" "$fonts/"; fi
    done
  fi
  # A virtual desktop as large as the display: without a window manager,
  # Wine waits two seconds for one each time a window with a frame goes, and
  # the tests open and close thousands.
  if [ ! -f "$WINEPREFIX/.desktop" ]; then
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d Default /f >/dev/null 2>&1 || true
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ \
      /d 1280x1024 /f >/dev/null 2>&1 || true
    wineserver -w || true
    touch "$WINEPREFIX/.desktop"
  fi
  # ESEQ_WINE_DPI (96, 144, ...) sets the display's DPI of the prefix, for
  # the layout checks at more than one size: Wine 8 takes the user's
  # LogPixels.
  if [ -n "$ESEQ_WINE_DPI" ] && [ "$(cat "$WINEPREFIX/.dpi" 2>/dev/null)" != "$ESEQ_WINE_DPI" ]; then
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
      /d "$ESEQ_WINE_DPI" /f >/dev/null 2>&1 || true
    wineserver -w || true
    echo "$ESEQ_WINE_DPI" >"$WINEPREFIX/.dpi"
  fi
) 9>"$WINEPREFIX.lock"
exec wine "$@"
