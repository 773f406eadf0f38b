// Encodora's file cycle: one MIDI file of a batch to an E-SEQ song on disk.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "encodefile.h"

namespace encodora {

// What one batch (a drop, a multi-file Open, the command-line file) keeps.
using Batch = EncodeBatch;

enum class Outcome { Converted, Skipped, Cancelled, Failed };

// A failure's text for the user, and the caption when it concerns the
// output file (empty: the input's title).
struct Failure {
  std::string text;
  std::string caption;
};

// The batch's encode of one file (encodeFile): an output that stands
// already is replaced only when the user agrees in a box owned by `owner`:
// Replace, Keep Both (the next free ~N), Skip, or Cancel for the rest; a
// read-only one is refused. On failure, `failure` holds the text: the
// file's name, then the system's text for a file error (at most 127
// characters), or "Memory allocation failed", "Output file selected as
// input" or the converter's message before the name. No output file is
// created when the conversion fails.
Outcome processFile(const char* path, HWND owner, Batch& batch, Failure& failure);

// The system's text for an error code, as Encodora words it.
std::string errorText(DWORD code);

}  // namespace encodora
