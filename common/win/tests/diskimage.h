// For the tests of programs started on IMAGE::NAME: disk images made and
// read back through the suite's image module, on the host's files, and the
// current folder that a relative name is taken against.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace wintest {

using NamedBytes = std::pair<std::string, std::vector<uint8_t>>;

// The folder as the current one while this lives.
class InFolder {
 public:
  explicit InFolder(const std::string& folder);
  ~InFolder();
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::string before_;
};

// A blank 720K image at `path` holding the files given (8.3 names).
bool makeDiskImage(const std::string& path, const std::vector<NamedBytes>& files);
// A file of the image's root; false when the image or the file cannot be read.
bool readFromImage(const std::string& image, const std::string& name, std::vector<uint8_t>& bytes);

}  // namespace wintest
