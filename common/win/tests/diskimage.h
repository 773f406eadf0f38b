// Disk images for the tests of programs started on IMAGE::NAME: made and
// read back through the suite's image module, on the host's files.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace wintest {

using NamedBytes = std::pair<std::string, std::vector<uint8_t>>;

// A blank 720K image at `path` holding the files given (8.3 names).
bool makeDiskImage(const std::string& path, const std::vector<NamedBytes>& files);
// A file of the image's root; false when the image or the file cannot be read.
bool readFromImage(const std::string& image, const std::string& name, std::vector<uint8_t>& bytes);

}  // namespace wintest
