// The styles and the font that the dialog templates of the four programs
// share; each program's .rc includes this file, so that a change here (a
// new font, say) reaches every dialog at once.
#pragma once

#include <windows.h>

// FONT SUITE_DIALOG_FONT, with DS_SHELLFONT in the style (DIALOGEX only):
// "MS Shell Dlg" maps to the system's dialog font (Tahoma, Segoe UI), which
// scales with the display's DPI, where the bitmap "MS Sans Serif" did not.
#define SUITE_DIALOG_FONT 8, "MS Shell Dlg"

// A modal box: caption with system menu, centred on the screen.
#define SUITE_BOX_STYLE \
  DS_SHELLFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU

// The About box's line on the suite, which suiteAboutProc fills in.
#define IDC_SUITE_ABOUT 903

// A program's main window made from a template: centred, no sizing border,
// a minimize box.
#define SUITE_WINDOW_STYLE \
  DS_SHELLFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX
