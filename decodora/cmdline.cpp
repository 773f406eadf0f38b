#include "cmdline.h"

namespace decodora {

std::string commandLineArgument(std::string_view line, size_t capacity) {
  size_t pos;
  if (!line.empty() && line[0] == '"') {
    pos = line.find('"', 1);
  } else {
    // The shell quotes paths with spaces; one without quotes ends at a space.
    pos = line.find(' ');
  }
  if (pos == std::string_view::npos) return {};
  ++pos;
  while (pos < line.size() && line[pos] == ' ') ++pos;

  std::string arg;
  for (char c : line.substr(pos))
    if (c != '"') arg += c;
  if (arg.size() + 1 > capacity) return {};
  return arg;
}

}  // namespace decodora
