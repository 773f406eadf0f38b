// Decodora.exe: converts E-SEQ song files to MIDI files.
#include "helpwindow.h"
#include "mainwindow.h"
#include "winshared.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  static decodora::MainState state;
  state.instance = instance;
  state.commandLine = GetCommandLineA();
  win::installHelpKey();
  if (!decodora::registerMainClass(instance)) return 0;
  if (!decodora::createMainWindow(state)) return 0;
  return win::runMessageLoop();
}
