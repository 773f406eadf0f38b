/*
 * Applies plain text rules to a command line: skips the program name, copies the first argument
 * with its quotes removed, and finds where a path's last component starts.
 */
#include "cmdline.h"

namespace dynatune {

namespace {
bool isSpace(char c) { return c == ' ' || c == '\t'; }
}  // namespace

const char* skipProgramName(const char* p) {
  bool quoted = false;
  for (; *p; ++p) {
    if (*p == '"')
      quoted = !quoted;
    else if (!quoted && isSpace(*p))
      break;
  }
  while (isSpace(*p)) ++p;
  return p;
}

bool firstArgument(const char* p, char* out, size_t capacity) {
  if (capacity == 0) return false;
  size_t n = 0;
  bool quoted = false;
  for (; *p; ++p) {
    if (*p == '"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && isSpace(*p)) break;
    // Fails before any character that leaves no room for the terminating zero. With capacity 4,
    // "abc" fits, but a fourth character empties out and returns false.
    if (n + 1 >= capacity) {
      out[0] = '\0';
      return false;
    }
    out[n++] = *p;
  }
  out[n] = '\0';
  return true;
}

size_t lastComponentIndex(const char* path) {
  size_t start = 0;
  // With no separator the result stays 0; a trailing separator yields the path's length.
  for (size_t i = 0; path[i]; ++i)
    if (path[i] == ':' || path[i] == '\\' || path[i] == '/') start = i + 1;
  return start;
}

}  // namespace dynatune
