// The command-line tool over a small folder in memory. The input is
//   command byte, then five files, each a 16-bit little-endian length and
//   its bytes (length 0: no such file): PIANODIR.FIL, A.FIL, B.FIL, M.MID
//   and the play list L.M3U.
// The command byte picks one subcommand call from the table. Each run must
// exit 0, 1 or 2; a failed run (1) leaves every file as it was, except what
// a call of several files did before it stopped; no temporary file and no
// open handle remains.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "memory_files.h"

namespace {

using Command = int (*)(cli::Args, const files::FileOps&);

struct Call {
  Command command;
  std::vector<std::string_view> args;
  // A file the call may have written before it failed: Add Song(s) saves the
  // songs that fit, encode keeps the files converted before the one it
  // stopped at.
  const char* mayChange = nullptr;
  // New files may stand after a failure: unpack writes the songs it can.
  bool mayAdd = false;
};

const std::vector<Call>& calls() {
  static const std::vector<Call> table = {
      {cli::runSong, {"d/A.FIL"}},
      {cli::runSong, {"d/A.FIL", "--title1", "NEW TITLE", "--comment", "C"}},
      {cli::runSong,
       {"d/B.FIL", "--type", "lr", "--protect", "on", "--before", "100", "--after", "2000"}},
      {cli::runSong, {"d/M.MID", "--title2", "X"}},
      {cli::runIndex, {"d"}},
      {cli::runIndex, {"d", "create"}},
      {cli::runIndex, {"d", "rebuild"}},
      {cli::runIndex, {"d", "add", "B.FIL"}, "d/PIANODIR.FIL"},
      {cli::runIndex, {"d", "add", "A.FIL", "B.FIL"}, "d/PIANODIR.FIL"},
      {cli::runIndex, {"d", "remove", "A.FIL"}},
      {cli::runIndex, {"d", "title", "DISK TITLE"}},
      {cli::runIndex, {"d", "move", "B.FIL", "--first"}},
      {cli::runIndex, {"d", "move", "A.FIL", "--after", "B.FIL"}},
      {cli::runIndex, {"d", "delete"}},
      {cli::runRename, {"d/A.FIL", "C.FIL"}},
      {cli::runRename, {"d/B.FIL", "A.FIL"}},
      {cli::runTouch, {"d/A.FIL", "d/B.FIL", "--time", "2000-01-02 03:04:05"}},
      {cli::runVelocity, {"d/A.FIL"}},
      {cli::runVelocity, {"d/M.MID", "--min", "20", "--max", "90"}},
      {cli::runVelocity, {"d/A.FIL", "--max", "60"}},
      {cli::runDecode, {"d/A.FIL", "-o", "d/OUT.MID"}},
      {cli::runDecode, {"d/B.FIL"}},
      {cli::runDecode, {"-f", "d/A.FIL", "-o", "d/M.MID"}},
      {cli::runEncode, {"d/M.MID"}},
      {cli::runEncode, {"-f", "d/M.MID", "d/A.FIL"}, "d/M.FIL"},
      // A song whose index cannot take it (damaged, or full) stays.
      {cli::runEncode, {"-o", "d", "--index", "d/M.MID"}, "d/M.FIL"},
      {cli::runPack, {"d", "--stick", "d/S.BIN"}},
      {cli::runPack,
       {"d/L.M3U", "--stick", "d/S.BIN", "--keep-going", "--size", "720K", "--slot-sectors",
        "1440"},
       "d/S.BIN"},
      {cli::runPack, {"d/L.M3U", "d/A.FIL", "-o", "d", "--names", "plain", "--title", "T"}},
      {cli::runUnpack, {"d", "-o", "d"}, nullptr, true},
      {cli::runUnpack, {"d", "-o", "d", "--songs"}, nullptr, true},
      {cli::runUnpack, {"d/A.FIL", "-o", "d"}, nullptr, true},
      {cli::runCheck, {"d"}},
  };
  return table;
}

constexpr const char* kNames[] = {"d/PIANODIR.FIL", "d/A.FIL", "d/B.FIL", "d/M.MID", "d/L.M3U"};
// Songs and MIDI files this small reach every path; larger ones only cost time.
constexpr size_t kMaxFile = 16 * 1024;

std::map<std::string, std::vector<uint8_t>> contents(const files::MemoryFiles& m) {
  std::map<std::string, std::vector<uint8_t>> out;
  for (const auto& [path, file] : m.files) out[path] = file->bytes;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The commands' output goes nowhere, buffered so that it costs no write
  // each line. libFuzzer keeps the stderr it started with, and the
  // sanitizers write to the descriptor, so their reports still show.
  static char buffer[1 << 16];
  std::FILE* null = std::fopen("/dev/null", "w");
  if (null) {
    std::setvbuf(null, buffer, _IOFBF, sizeof buffer);
    stdout = null;
    stderr = null;
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const Call& call = calls()[data[0] % calls().size()];
  size_t at = 1;
  files::MemoryFiles disk;
  disk.put("d", {}, files::Kind::Folder);
  for (const char* name : kNames) {
    if (size - at < 2) break;
    size_t n = size_t(data[at]) | size_t(data[at + 1]) << 8;
    at += 2;
    n = std::min(n, size - at);
    if (n > kMaxFile) return 0;
    if (n) disk.put(name, std::vector<uint8_t>(data + at, data + at + n));
    at += n;
  }
  const auto before = contents(disk);

  const files::FileOps ops = disk.ops();
  const int rc = call.command(call.args, ops);
  if (rc < 0 || rc > 2) std::abort();
  // Temporary files end in .TMP; an unpacked song's title may hold it inside.
  for (const auto& [path, file] : disk.files)
    if (std::string_view(path).ends_with(".TMP")) std::abort();
  if (disk.openCount() != 0) std::abort();
  if (rc == 1) {
    const auto after = contents(disk);
    for (const auto& [path, bytes] : before) {
      if (call.mayChange && path == call.mayChange) continue;
      const auto now = after.find(path);
      if (now == after.end() || now->second != bytes) std::abort();
    }
    for (const auto& [path, bytes] : after)
      if (!before.count(path) && !call.mayAdd && !(call.mayChange && path == call.mayChange))
        std::abort();
  }
  return 0;
}
