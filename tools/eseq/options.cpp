/*
 * Helpers behind the option parser: a strict decimal reader for option values, the --help test,
 * and the help and usage-error printers, which share one layout for option lines.
 */
#include "options.h"

#include <cstdio>

namespace cli {

std::optional<uint32_t> decimalValue(std::string_view text, size_t maxDigits, uint32_t lo,
                                     uint32_t hi) {
  if (text.empty() || text.size() > maxDigits) return std::nullopt;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + uint64_t(c - '0');
    // Since hi fits in 32 bits, v is at most hi before each step, so v * 10 + 9 stays far below
    // 2^64. "0042" with maxDigits 4, lo 1, hi 100 gives 42; a sign, a space or "101" gives
    // nothing.
    if (v > hi) return std::nullopt;  // also keeps v from overflowing
  }
  if (v < lo) return std::nullopt;
  return uint32_t(v);
}

bool asksForHelp(Args args) {
  for (std::string_view arg : args) {
    // After "--", "--help" is an operand: "a -- --help" names a file called --help.
    if (arg == kEndOfOptions) return false;
    if (arg == kHelpOption) return true;
  }
  return false;
}

std::string optionHelpLine(std::string_view name, std::string_view alias, std::string_view value,
                           std::string_view help) {
  std::string names(name);
  if (!alias.empty()) names.append(", ").append(alias);
  if (!value.empty()) names.append(" ").append(value);
  std::string line = "  " + names;
  constexpr size_t kColumn = 24;  // where the texts start
  // Names end at column 24, or get two spaces after a longer one: "  -o DIR" (8 characters) gets
  // 16 spaces.
  line.append(line.size() < kColumn ? kColumn - line.size() : 2, ' ');
  return line.append(help).append("\n");
}

int printHelp(std::string_view usage, std::string_view about, std::string_view optionLines) {
  std::printf("usage: %.*s\n", int(usage.size()), usage.data());
  if (!about.empty()) std::printf("%.*s\n", int(about.size()), about.data());
  std::printf("options:\n%.*s%s%s", int(optionLines.size()), optionLines.data(),
              optionHelpLine(kHelpOption, {}, {}, "show this help").c_str(),
              optionHelpLine(kEndOfOptions, {}, {},
                             "ends the options: what follows are names, even if they start "
                             "with '-'")
                  .c_str());
  return 0;
}

int usageError(std::string_view why, std::string_view usage) {
  std::fprintf(stderr, "eseq: %.*s\nusage: %.*s\n", int(why.size()), why.data(), int(usage.size()),
               usage.data());
  return 2;
}

}  // namespace cli
