// File access for the index operations through the C library, by name
// relative to the current directory: the command-line tool and the native
// tests. Error codes are errno values.
#pragma once

#include "diskindex.h"

namespace flopdex {

const FileAccess& stdioFiles();

}  // namespace flopdex
