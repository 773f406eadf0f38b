#include "options.h"

namespace cli {

std::optional<uint32_t> decimalValue(std::string_view text, size_t maxDigits, uint32_t lo,
                                     uint32_t hi) {
  if (text.empty() || text.size() > maxDigits) return std::nullopt;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + uint64_t(c - '0');
    if (v > hi) return std::nullopt;  // also keeps v from overflowing
  }
  if (v < lo) return std::nullopt;
  return uint32_t(v);
}

}  // namespace cli
