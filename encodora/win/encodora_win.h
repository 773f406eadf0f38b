// Encodora's window layer: the file cycle on disk and the two dialogs.
#pragma once

#include <windows.h>

#include <string>

namespace encodora {

// Reads the MIDI file whole, converts it and writes the E-SEQ file beside
// it. True, or false with the text for the user in `message`: the
// system's text for a file error (at most 127 characters), "Memory
// allocation failed", "Output file selected as input" or the converter's
// message. No output file is created when the conversion fails.
bool processFile(const char* path, std::string& message);

// The system's text for an error code, as Encodora words it.
std::string errorText(DWORD code);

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
