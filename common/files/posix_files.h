// The POSIX side of FileOps that tests look at on their own.
#pragma once

#include <cstdint>
#include <span>

namespace files {

// Whether the permission bits of a file allow the process to write it, as
// the system decides for a process that is not root: the owner's bit when
// the process owns the file, else the group's when one of its groups does,
// else the others' bit. Root is judged the same way, so that a file its
// user made read-only stays read-only when a tool runs as root.
bool modeAllowsWrite(uint32_t mode, uint32_t fileUid, uint32_t fileGid, uint32_t uid,
                     std::span<const uint32_t> groups);

}  // namespace files
