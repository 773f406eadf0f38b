// Encodora's command line and the paths of its open dialog. Portable, so the
// rules are tested natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace encodora {

// The argument text: what follows the program name (which ends at the first
// space outside double quotes) and the spaces after it; possibly empty.
std::string_view argumentText(std::string_view commandLine);

// The file named in the argument text: double quotes left out; a space
// outside double quotes ends the path, but only once a full stop has been
// seen, so an unquoted path with spaces before its extension is taken
// whole. False when the path would not fit `capacity` characters with its
// terminator (a cut path would name another file).
bool commandLinePath(std::string_view argument, size_t capacity, std::string& path);

// The files chosen in the open dialog. `buffer` holds either one full path,
// or (when the character before nameOffset is a NUL) the folder and then
// each name, every string NUL-terminated and an empty one at the end. Each
// name is joined to the folder with one backslash, none added when the
// folder already ends in one (a drive's root). Reads nothing past `size`.
std::vector<std::string> openDialogPaths(const char* buffer, size_t size, size_t nameOffset);

}  // namespace encodora
