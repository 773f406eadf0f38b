// Flopdex: keeps the play list (PIANODIR.FIL) of a player-piano song disk.
#include <windows.h>

#include "helpwindow.h"
#include "mainwin.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  win::installHelpKey();
  return flopdex::runFlopdex(instance, commandLine);
}
