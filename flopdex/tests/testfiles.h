// Byte blocks and whole files for the Flopdex tests, native and under Wine.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "eseq.h"

namespace flopdex::testing {

using Bytes = std::vector<uint8_t>;

// Header and stream in one block. (Built by copying into a sized vector:
// GCC 12 at -O3 warns falsely about vector::insert behind a 119-byte array.)
inline Bytes withHeader(const std::array<uint8_t, eseq::kHeaderSize>& h, const Bytes& stream) {
  Bytes b(h.size() + stream.size());
  std::memcpy(b.data(), h.data(), h.size());
  if (!stream.empty()) std::memcpy(b.data() + h.size(), stream.data(), stream.size());
  return b;
}

// The whole file; empty when it cannot be opened.
inline Bytes readBytes(const std::string& path) {
  Bytes b;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return b;
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
  std::fclose(f);
  return b;
}

inline void writeBytes(const std::string& path, const Bytes& data) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
}

}  // namespace flopdex::testing
