// Decodora's file cycle: one chosen song to a MIDI file on disk.
#pragma once

#include <windows.h>

#include <string>

namespace decodora {

// The file cycle of one chosen file: name the output, read, convert, write,
// and report in a message box owned by `owner` (success captioned with
// `fileTitle`). True when the MIDI file was written.
bool convertFile(const char* path, const char* fileTitle, HWND owner);

// The output path for a chosen path, upper-cased as the system does.
std::string outputPathFor(const char* path);

}  // namespace decodora
