// The file named on the command line, as plain text rules (the long-name
// lookup that follows is the window layer's).
#pragma once

#include <cstddef>

namespace dynatune {

// The text after the program's own name: the name runs to the first space
// outside double quotes, and the spaces after it are passed over.
const char* skipProgramName(const char* commandLine);

// Copies the first argument of text into out: it runs to the next space
// outside double quotes or to the end; quotes switch quoting and are not
// copied. False, with out empty, when the argument does not fit in
// capacity characters including the terminating zero (a cut path could
// name another file, which Save would then overwrite).
bool firstArgument(const char* text, char* out, size_t capacity);

// Index of the last path component: after the last ':', '\\' or '/' (the
// system takes both slashes).
size_t lastComponentIndex(const char* path);

}  // namespace dynatune
