// File access for the index operations through the C library, by name
// relative to the current directory: the command-line tool and the native
// tests. Error codes are errno values.
#pragma once

#include "diskindex.h"

namespace flopdex {

const FileAccess& stdioFiles();

// The same reads and writes by path, for hosts that place the names
// themselves (a folder other than the current directory).
bool readFileStart(const char* path, uint8_t* buf, size_t max, size_t& got, uint32_t& error);
bool writeFileStart(const char* path, const uint8_t* data, size_t n, bool create, uint32_t& error);

}  // namespace flopdex
