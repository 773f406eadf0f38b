// For tests and fuzz targets: a ByteSink that keeps what it is sent, as a
// file would, and can be told to refuse a write.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "bytes.h"

namespace bytes {

struct CollectingSink final : ByteSink {
  std::vector<uint8_t> got;
  size_t writes = 0;             // write() calls so far
  size_t refuseFrom = SIZE_MAX;  // the first write() refused, from 1

  bool write(std::span<const uint8_t> b) override {
    if (++writes >= refuseFrom) return false;
    got.insert(got.end(), b.begin(), b.end());
    return true;
  }
  // Only over bytes already sent, as on a file written in order.
  bool writeAt(size_t pos, std::span<const uint8_t> b) override {
    if (pos > got.size() || b.size() > got.size() - pos) return false;
    std::copy(b.begin(), b.end(), got.begin() + std::ptrdiff_t(pos));
    return true;
  }
};

}  // namespace bytes
