// The tool's output blocks. Files are read and written through the files
// module (common/files); this is only the memory a conversion writes into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace cli {

// A block of bytes owned in one allocation of exactly its size, and not
// zeroed first: whoever makes one fills it.
class Block {
 public:
  Block() = default;
  explicit Block(size_t size);

  std::span<uint8_t> bytes() { return {data_.get(), size_}; }
  std::span<const uint8_t> bytes() const { return {data_.get(), size_}; }
  size_t size() const { return size_; }
  // Callers take the bytes as a span.
  operator std::span<uint8_t>() { return bytes(); }
  operator std::span<const uint8_t>() const { return bytes(); }

 private:
  std::unique_ptr<uint8_t[]> data_;
  size_t size_ = 0;
};

}  // namespace cli
