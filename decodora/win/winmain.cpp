// Decodora.exe: converts E-SEQ song files to MIDI files.
#include "helpwindow.h"
#include "mainwindow.h"
#include "resource.h"
#include "winshared.h"

// Fills the static main state with the instance and command line and installs the help key. It
// then registers and creates the main window and runs the accelerator-driven message loop,
// returning 0 if either step fails.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  static decodora::MainState state;
  state.instance = instance;
  state.commandLine = GetCommandLineA();
  win::installHelpKey();
  if (!decodora::registerMainClass(instance)) return 0;
  const HWND main = decodora::createMainWindow(state);
  if (!main) return 0;
  return win::runMessageLoop(main, LoadAcceleratorsA(instance, MAKEINTRESOURCEA(IDA_MAIN)));
}
