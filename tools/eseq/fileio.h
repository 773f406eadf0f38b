// Whole-file reads and writes for the command-line tool.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace cli {

// The whole file, or false with errorText set to the system's reason.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string& errorText);
// Creates or replaces the file with the bytes in one write.
bool writeWholeFile(const std::string& path, std::span<const uint8_t> data, std::string& errorText);

}  // namespace cli
