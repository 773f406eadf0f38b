// Test content: n bytes that differ from those of any other seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace files::testing {

inline std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + seed);
  return b;
}

}  // namespace files::testing
