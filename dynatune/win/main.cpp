// Dynatune: sets the note-on velocities of a MIDI or E-SEQ song.
#include <windows.h>

#include "cmdline.h"
#include "editor.h"
#include "helpwindow.h"
#include "winshared.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // The text after the program's name stays valid for the whole run.
  const char* argumentText = dynatune::skipProgramName(GetCommandLineA());
  if (!GetProcessHeap() || !dynatune::registerEditorClass(instance)) return 0;
  win::installHelpKey();
  if (!dynatune::createEditorWindow(instance, argumentText)) return 0;
  return win::runMessageLoop();
}
