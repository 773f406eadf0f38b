// The decode of one song file into a MIDI file on disk: the one job that
// Decodora's window and `eseq decode` both run. The song is read whole
// (mapped where the platform can); the MIDI file is written while it is
// made, from a buffer of at most 1 MiB, through files::OutputFile, so a
// failure or a kill leaves the old output or none.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "files.h"

namespace decodora {

// Asked once, when the output stands already as a regular file that may be
// written and the song converts: true replaces it. `newSize` is the size
// of the MIDI file that would replace it.
using AskReplace =
    std::function<bool(const std::string& outPath, const files::FileInfo& info, uint64_t newSize)>;

enum class DecodeEnd {
  Done,
  LoadFailed,   // the song could not be read: status
  BadSong,      // not a song, or a corrupt one: message()
  Exists,       // the output stands and no question was given (status)
  Declined,     // the question was answered No; nothing written
  WriteFailed,  // the output could not be written: status
};

struct DecodeOutcome {
  DecodeEnd end = DecodeEnd::Done;
  files::Status status;
  const char* badSong = nullptr;  // kNotEseq or kCorrupt
  uint64_t size = 0;              // bytes of MIDI file written
  bool ok() const { return end == DecodeEnd::Done; }
};

// Decodes `in` into `out`. Without `ask`, an output that stands is not
// replaced (Exists); with it, a read-only one is refused (WriteFailed,
// kReadOnly) without a question.
DecodeOutcome decodeFile(const files::FileOps& ops, const std::string& in, const std::string& out,
                         const AskReplace& ask);
// The same where the song and the MIDI file lie in different places (a
// disk image and a folder).
DecodeOutcome decodeFile(const files::FileOps& inOps, const std::string& in,
                         const files::FileOps& outOps, const std::string& out,
                         const AskReplace& ask);

}  // namespace decodora
