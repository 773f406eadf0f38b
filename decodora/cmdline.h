// The file named on Decodora's command line. Portable, so that the parsing
// is tested natively.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace decodora {

// The argument of a command line that starts with the program's path:
// after a quoted path, everything after the second double quote; after an
// unquoted path, everything after its first space; in both cases without
// the spaces that follow, and with every double quote left out. Empty when
// there is none, or when it would not fit a buffer of `capacity` characters
// with its terminator (a cut path would name another file).
std::string commandLineArgument(std::string_view line, size_t capacity);

}  // namespace decodora
