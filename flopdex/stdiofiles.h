// File access for the index operations and the song jobs through the C
// library and std::filesystem, by name relative to the current directory:
// the command-line tool and the native tests. Error codes are errno values.
#pragma once

#include "diskindex.h"

namespace flopdex {

const FileAccess& stdioFiles();

// The same operations by path, for hosts that place the names themselves
// (a folder other than the current directory).
bool readFileStart(const char* path, uint8_t* buf, size_t max, size_t& got, uint32_t& error);
bool writeFileStart(const char* path, const uint8_t* data, size_t n, bool create, uint32_t& error);
// The new file is named ESEQnnnn.TMP, the first of ESEQ0000.TMP to
// ESEQ0099.TMP that the folder lacks; with all of them taken, the file is
// written in place.
bool replaceFile(const char* path, const uint8_t* data, size_t n, uint32_t& error);
// Refused with EEXIST when `to` names another file (a change of letter
// case alone is allowed).
bool moveFile(const char* from, const char* to, uint32_t& error);

}  // namespace flopdex
