// Encodora's file cycle: one MIDI file of a batch to an E-SEQ song on disk.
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

}  // namespace encodora
