// Encodora's window layer: the file cycle on disk and the two dialogs.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace encodora {

// What one batch (a drop, a multi-file Open, the command-line file) keeps.
struct Batch {
  std::vector<std::string> given;    // the output paths given so far
  unsigned skipped = 0;              // existing outputs the user kept
  std::vector<std::string> renamed;  // "input -> OUTPUT.FIL" for names changed
};

enum class Outcome { Converted, Skipped, Cancelled, Failed };

// A failure's text for the user, and the caption when it concerns the
// output file (empty: the input's title).
struct Failure {
  std::string text;
  std::string caption;
};

// Reads the MIDI file whole, converts it and writes the E-SEQ file beside
// it under a name no earlier file of the batch was given. An output that
// stands already is replaced only when the user agrees in a Yes/No/Cancel
// box owned by `owner` (No skips the file, Cancel ends the batch); a
// read-only one is refused. On failure, `failure` holds the text: the
// file's name, then the system's text for a file error (at most 127
// characters), or "Memory allocation failed", "Output file selected as
// input" or the converter's message before the name. No output file is
// created when the conversion fails.
Outcome processFile(const char* path, HWND owner, Batch& batch, Failure& failure);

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
