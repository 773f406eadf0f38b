# Sourced by the screenshot scripts (<program>/win/tests/screenshot.sh):
# SHOT_DPI (96 unless set) is the display's DPI for the shot. It picks the
# Wine prefix made for that DPI (cmake/wine-run.sh sets it there), the
# suffix of the picture's name (decodora.png, decodora-144dpi.png) and the
# scale of the scripts' pixel sizes (px 400 gives 600 at 144 DPI).
dpi=${SHOT_DPI:-96}
if [ "$dpi" = 96 ]; then
  shot_suffix=""
  shot_prefix=wineprefix
else
  shot_suffix="-${dpi}dpi"
  shot_prefix="wineprefix-${dpi}dpi"
fi
export ESEQ_WINE_DPI=$dpi
px() { echo $(($1 * dpi / 96)); }
