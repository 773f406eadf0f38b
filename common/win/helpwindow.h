// The help window that every program shows for F1 (and Decodora for Help
// Topics, Flopdex for the Help item of its menus): the program's help.txt,
// compiled into the .exe by helpwindow.rc, in a read-only scrolling field.
#pragma once

#include <windows.h>

#include <string>

namespace win {

// The program's help text with CR LF line breaks, as an edit control shows
// them; empty when the module has none.
std::string helpText(HINSTANCE instance);

// Shows the help text in a modal window owned by `owner` (which may be
// null) and returns when the user closes it. A second call while the
// window is open does nothing.
void showHelp(HWND owner);

// The open help window, or null.
HWND helpWindow();

// Makes F1 open the help window anywhere in this thread's windows: in a
// child control that has the focus, in a modal dialog, in a main dialog
// whose loop is the system's. The key is taken from the thread's message
// queue (a message hook), so no window procedure needs to handle it.
bool installHelpKey();

// The font for windows and controls created in code, matching the dialog
// templates' "MS Shell Dlg": the system's message font, made once and kept
// for the run.
HFONT uiFont();

}  // namespace win
