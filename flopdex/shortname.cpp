#include "shortname.h"

#include <cstddef>

namespace flopdex {

namespace {

bool isStop(char c) {
  switch (c) {
    case ' ':
    case '+':
    case ',':
    case ';':
    case '=':
    case '[':
    case ']':
    case '.':
      return true;
    default:
      return false;
  }
}

// Reads one part of the name from pos, at most `max` characters. Returns
// false for a character of 0x80 or above; else pos is left on the stop
// character (or at the end of the text).
bool readPart(std::string_view name, size_t& pos, size_t max) {
  for (size_t n = 0; n < max && pos < name.size(); ++n, ++pos) {
    unsigned char c = static_cast<unsigned char>(name[pos]);
    if (c >= 0x80) return false;
    if (isStop(name[pos])) return true;
  }
  return true;  // the end, or the character after `max` of them
}

}  // namespace

std::string invalidNameText(std::string_view name) {
  std::string text = "\"";
  text.append(name).append("\" is not a valid file name: ").append(kShortNameRule).append(".");
  return text;
}

bool validateShortName(std::string_view name) {
  if (!name.empty() && name[0] == '.') return false;
  size_t pos = 0;
  if (!readPart(name, pos, 8)) return false;
  if (pos == name.size()) return true;
  if (name[pos] != '.') return false;
  ++pos;
  if (!readPart(name, pos, 3)) return false;
  return pos == name.size();
}

}  // namespace flopdex
