// Encodora's main dialog: its state record and its procedure.
#pragma once

#include <windows.h>

namespace encodora {

// What the main dialog keeps for the program's lifetime.
struct MainState {
  HINSTANCE instance = nullptr;
  const char* argument = "";  // the command line's argument text
  OPENFILENAMEA open{};       // its buffers below also take dropped and command-line paths
  char fileName[4096] = {};
  char fileTitle[64] = {};
  HWND prompt = nullptr;  // control 101, which shows the count
  unsigned count = 0;     // files converted in the current batch
};

// The main dialog's procedure; the creation parameter is the MainState.
INT_PTR CALLBACK mainDialogProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam);

// Runs dialog 1 modally; its result is the program's exit code.
INT_PTR runMainDialog(MainState& state);

}  // namespace encodora
