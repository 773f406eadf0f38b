// The one shape of a failure's text, in a box and on a console.
#include <gtest/gtest.h>

#include "files.h"
#include "memory_files.h"

namespace files {
namespace {

TEST(FailureText, MessageThenFileThenReason) {
  struct Row {
    const char* message;
    const char* path;
    const char* reason;
    Medium medium;
    const char* text;
  };
  const Row rows[] = {
      {"Error writing file", "C:\\SONGS\\WALTZ.MID", "Access is denied.", Medium::Box,
       "Error writing file\nC:\\SONGS\\WALTZ.MID: Access is denied."},
      {"Error writing file", "out/WALTZ.MID", "Permission denied", Medium::Console,
       "Error writing file: out/WALTZ.MID: Permission denied"},
      {"File load error", "A.FIL", "", Medium::Box, "File load error\nA.FIL"},
      {"File load error", "A.FIL", "", Medium::Console, "File load error: A.FIL"},
      {"", "A.FIL", "No such file or directory", Medium::Console,
       "A.FIL: No such file or directory"},
      {"ESEQ file is corrupt", "", "", Medium::Box, "ESEQ file is corrupt"},
      {"Error", "", "Disk full", Medium::Console, "Error: Disk full"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(failureText(r.message, r.path, r.reason, r.medium), r.text) << r.text;
}

// A job's status: the reason is the text of its code, the module's own
// codes worded as the system words the same condition.
TEST(FailureText, FromAStatus) {
  MemoryFiles memory;
  FileOps ops = memory.ops();
  struct Row {
    Error error;
    std::string reason;
  };
  const Row rows[] = {
      {kReadOnly, errnoText(EACCES)},
      {kNotFound, errnoText(ENOENT)},
      {kExists, errnoText(EEXIST)},
      {kOutOfMemory, errnoText(ENOMEM)},
      {kIsFolder, "Is a folder, not a file"},
      {kTooLarge, "Larger than 64 MB, more than any song or MIDI file has"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(
        failureText(ops, "Error writing file", Status{r.error, "out/WALTZ.MID"}, Medium::Console),
        "Error writing file: out/WALTZ.MID: " + r.reason);
  EXPECT_EQ(failureText(ops, "Saved", Status{}, Medium::Box), "Saved");
}

}  // namespace
}  // namespace files
