// Encodora.exe: MIDI files to E-SEQ songs, by drop, Open or command line.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "arguments.h"
#include "helpwindow.h"
#include "maindialog.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  if (!GetProcessHeap()) return 0;
  static encodora::MainState state;  // large buffers: not on the stack
  state.instance = instance;
  const std::string argument(encodora::argumentText(GetCommandLineA()));
  state.argument = argument.c_str();
  InitCommonControls();
  win::installHelpKey();
  return int(encodora::runMainDialog(state));
}
