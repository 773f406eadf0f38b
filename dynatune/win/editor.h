// Dynatune's editor window: a dialog-template window of its own class
// "DYNATUNE" with the velocity graph, the two bars, the fields, the
// buttons and the song's text. Loading and saving run inside the handling
// of one message each.
#pragma once

#include <windows.h>

namespace dynatune {

// Registers the window class; true also when it is registered already.
bool registerEditorClass(HINSTANCE instance);

// Creates the main window from its template, sets up the bars and the
// graph area, and posts the private open-file message when argumentText
// (the command line after the program's name) is not empty. argumentText
// must live until that message is handled. Null on failure.
HWND createEditorWindow(HINSTANCE instance, const char* argumentText);

}  // namespace dynatune
