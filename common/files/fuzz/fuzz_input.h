// The input of a fuzz target read a byte at a time: 0 past its end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzing {

struct Input {
  const uint8_t* data;
  size_t size;
  uint8_t next() { return size ? (--size, *data++) : 0; }
};

}  // namespace fuzzing
