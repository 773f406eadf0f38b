// Whole-file reads and writes for the command-line tool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace cli {

// Files larger than this are refused before anything is read: the
// programs read files whole into memory, and so does the tool.
inline constexpr size_t kMaxFileSize = 0x7FFFFFFF;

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

// The whole of a regular file of at most maxSize bytes, read in one read
// into a block of its size; or false with errorText set to the reason.
bool readWholeFile(const std::string& path, Block& out, std::string& errorText,
                   size_t maxSize = kMaxFileSize);
// The same into a vector, for callers that grow the bytes afterwards.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string& errorText,
                   size_t maxSize = kMaxFileSize);
// Creates or replaces the file with the bytes in one write.
bool writeWholeFile(const std::string& path, std::span<const uint8_t> data, std::string& errorText);

}  // namespace cli
