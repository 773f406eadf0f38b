/*
 * Reads the program's command line and splits the open dialog's result buffer into paths. Both
 * command-line parsers toggle a quoted state on each double quote, and openDialogPaths cuts
 * NUL-terminated strings out of a bounded buffer.
 */
#include "arguments.h"

#include <cstring>

namespace encodora {

std::string_view argumentText(std::string_view line) {
  size_t i = 0;
  bool quoted = false;
  for (; i < line.size(); ++i) {
    if (line[i] == '"')
      quoted = !quoted;
    else if (line[i] == ' ' && !quoted)
      break;
  }
  while (i < line.size() && line[i] == ' ') ++i;
  return line.substr(i);
}

bool commandLinePath(std::string_view argument, size_t capacity, std::string& path) {
  path.clear();
  bool quoted = false;
  bool sawStop = false;
  for (char c : argument) {
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    // Example: in `My Song.mid extra` the first space stays, as no full stop came yet; the space
    // after `.mid` ends the path.
    if (c == ' ' && !quoted && sawStop) break;
    if (c == '.') sawStop = true;
    path.push_back(c);
  }
  return path.size() < capacity;
}

std::vector<std::string> openDialogPaths(const char* buffer, size_t size, size_t nameOffset) {
  std::vector<std::string> paths;
  auto stringAt = [&](size_t pos) -> std::string_view {
    if (pos >= size) return {};
    const void* nul = std::memchr(buffer + pos, '\0', size - pos);
    // An unterminated string ends the list rather than run past the buffer.
    if (!nul) return {};
    return std::string_view(buffer + pos, size_t(static_cast<const char*>(nul) - (buffer + pos)));
  };
  const std::string_view first = stringAt(0);
  if (first.empty()) return paths;
  // The bounds check comes first, so `nameOffset - 1` is never read outside the buffer.
  const bool several = nameOffset > 0 && nameOffset <= size && buffer[nameOffset - 1] == '\0';
  if (!several) {
    paths.emplace_back(first);
    return paths;
  }
  for (size_t pos = first.size() + 1;;) {
    const std::string_view name = stringAt(pos);
    // The empty string at the list's end, or an unterminated one, stops the loop.
    if (name.empty()) break;
    std::string path(first);
    // `first` is non-empty here, so `back()` has a character.
    if (path.back() != '\\') path.push_back('\\');
    path.append(name);
    paths.push_back(std::move(path));
    pos += name.size() + 1;
  }
  return paths;
}

}  // namespace encodora
