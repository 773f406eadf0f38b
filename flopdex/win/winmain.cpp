// Flopdex: keeps the play list (PIANODIR.FIL) of a player-piano song disk.
#include <windows.h>

#include "mainwin.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  return flopdex::runFlopdex(instance);
}
