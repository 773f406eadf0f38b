// A FileOps over a map of path to file, for table tests and fuzzers: no
// disk, no folders beyond what the map holds, no links. Error codes are
// errno values and the module's own.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "files.h"

namespace files {

struct MemoryFile {
  Kind kind = Kind::Regular;
  std::vector<uint8_t> bytes;
  bool readOnly = false;
  uint32_t attributes = 0;  // stands for permissions or attributes
  uint64_t modified = 0;
};

struct MemoryFiles {
  struct Open {
    std::shared_ptr<MemoryFile> file;  // null once closed
    size_t position = 0;
    bool writing = false;
  };

  // A file stays the same object through renames, as an open handle expects.
  std::map<std::string, std::shared_ptr<MemoryFile>> files;
  std::vector<Open> handles;  // indexed by Handle

  // The operations over this record; it must outlive them.
  FileOps ops();

  MemoryFile& put(const std::string& path, std::vector<uint8_t> bytes, Kind kind = Kind::Regular);
  // The file's bytes; null when there is no regular file of that name.
  const std::vector<uint8_t>* bytes(const std::string& path) const;
  size_t openCount() const;
};

}  // namespace files
