// The encode of one MIDI file of a batch into an E-SEQ song on disk: the
// one job that Encodora's window and `eseq encode` both run, with the
// naming of the batch and the question before a name that stands on disk.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "encode.h"
#include "files.h"

namespace encodora {

// The answer for an output name that stands on disk already.
enum class Existing { Replace, KeepBoth, Skip, Cancel };
// Asked only for a regular file that may be written, once the song is
// converted; `newSize` is the new song's size. A read-only one is refused
// without a question.
using AskExisting = std::function<Existing(const std::string& outPath, const files::FileInfo& info,
                                           uint64_t newSize)>;

// A file given another name than its own, and why.
struct Renamed {
  std::string input;   // the MIDI file's name, without folder
  std::string output;  // the song's name, without folder
  std::string why;     // "SYMPHONY.FIL is the output of an earlier file", ...
};

// What one batch keeps from file to file.
struct EncodeBatch {
  std::vector<std::string> given;  // the output paths the batch order gave
  unsigned skipped = 0;            // outputs on disk the user kept (Skip)
  std::vector<Renamed> renamed;
};

// How the platform names files: the separators that end a folder, the
// upper-casing and the decoding of a name's characters.
struct Naming {
  std::string_view separators;
  UpperCaseFn upper;
  DecodeFn decode;
};

enum class EncodeEnd {
  Converted,
  Skipped,
  Cancelled,
  Exists,  // the name stands on disk and there was nobody to ask
  Failed,
};

struct EncodeOutcome {
  EncodeEnd end = EncodeEnd::Converted;
  std::string outPath;  // the song's path once named
  // Failed: a file job's failure, or the program's own message with the
  // input's name (message non-null).
  files::Status status;
  const char* message = nullptr;
  bool aboutOutput = false;  // the failure concerns the song, not the MIDI file
};

// Where the song goes instead of beside the MIDI file: a folder (or "",
// the root of an image) on other operations than the input's, as a file
// dropped on Flopdex goes into the disk open there.
struct Destination {
  const files::FileOps* ops = nullptr;
  std::string folder;  // with its separator, or ""
};

// Names the output by the batch order alone (the first SYMPHONY.FIL, the
// next SYMPHO~1.FIL, whatever stands on disk, so that a rerun meets its own
// outputs), converts, and writes the song. A name that stands on disk is
// asked about (without `ask`: Exists): Replace, Keep Both (the next ~N
// that neither the batch gave nor the disk holds), Skip or Cancel.
// Names other than the file's own are added to batch.renamed.
EncodeOutcome encodeFile(const files::FileOps& ops, const std::string& path, const Naming& naming,
                         EncodeBatch& batch, const AskExisting& ask,
                         const Destination* into = nullptr);

// "in -> OUT.FIL (why)", one line of the renamed files' list.
std::string renamedLine(const Renamed& r);

}  // namespace encodora
