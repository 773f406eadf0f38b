// Standard MIDI File to E-SEQ song: the event conversion and the naming of
// the output file. Portable: no file access, no platform calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace encodora {

inline constexpr const char* kSongTooLong = "Song too long (71 minute limit)";
inline constexpr const char* kMidiCorrupt = "MIDI file is corrupt";
inline constexpr const char* kSameAsInput = "Output file selected as input";
inline constexpr const char* kNoMemory = "Memory allocation failed";
inline constexpr const char* kPathTooLong = "Output path too long";
inline constexpr const char* kNoFreeName = "No free output name";

// E-SEQ ticks per minute at the fixed song tempo: 117 BPM x 384.
inline constexpr uint64_t kTicksPerMinute = 44928;
// The tail: about two seconds of wait before the EndMark.
inline constexpr uint32_t kTailTicks = 1498;

enum class ConvertStatus {
  Ok,
  Failed,      // message() tells why; the output is of no use
  OutputFull,  // the output block was too small; nothing was written past it
};

struct ConvertResult {
  ConvertStatus status = ConvertStatus::Ok;
  size_t size = 0;                // bytes of E-SEQ file at the start of the block (Ok only)
  const char* failure = nullptr;  // Failed only

  bool ok() const { return status == ConvertStatus::Ok; }
  const char* message() const { return failure; }
};

// Converts the MIDI image into an E-SEQ file at the start of `output`.
// `outputName` is the output file's name without folder (as made by
// makeOutputName); its base name goes into fileName.
ConvertResult convertMidiToEseq(std::span<const uint8_t> midi, std::span<uint8_t> output,
                                std::string_view outputName);

// The first block tried: twice the input and 4 KiB, enough for real songs.
inline constexpr size_t firstOutputSize(size_t inputSize) { return 2 * inputSize + 4096; }

// A block that always suffices. No event grows by more than 5/2 (two input
// bytes, delta and a running-status data byte, become a record of 2 and a
// wait of 3); the waits beyond one LongWait per record are bounded by the
// 71-minute limit (under 600 bytes); header, StartMark and tail add 125.
inline constexpr size_t worstCaseOutputSize(size_t inputSize) { return 3 * inputSize + 4096; }

// The conversion into a vector: first into firstOutputSize, then, for
// pathological files, once more into worstCaseOutputSize.
ConvertResult convertToVector(std::span<const uint8_t> midi, std::string_view outputName,
                              std::vector<uint8_t>& out);

// ---- Output name ----

// Upper-cases text in place: on Windows the system's upper-casing of the
// ANSI code page; asciiUpperCase elsewhere.
using UpperCaseFn = void (*)(char* text, size_t length);
void asciiUpperCase(char* text, size_t length);

inline constexpr size_t kOutputPathSize = 256;

struct OutputName {
  char path[kOutputPathSize] = {};  // folder and name, NUL-terminated
  size_t namePos = 0;               // where the name part starts in path
  bool fallback = false;            // SONG: nothing of the input's name could be kept

  const char* name() const { return path + namePos; }
};

// The characters of a file name as code points: decodeUtf8 for the names
// of Linux; on Windows the ANSI code page's (the window layer's decoder).
// A byte that starts no valid character becomes U+FFFD.
using DecodeFn = std::u32string (*)(std::string_view name);
std::u32string decodeUtf8(std::string_view name);

// The plain ASCII letters a character of a name stands for in an 8.3 name:
// itself for ASCII, the base letter for a Latin letter with an accent (two
// for the ligatures), nothing for any other character.
std::string_view asciiFold(char32_t c);

// The E-SEQ file name for an input path: same folder, spaces left out of
// the name, letters outside ASCII folded to plain ones (so that the cut
// never splits a character), base name cut at its first full stop and to
// 8 characters, upper-cased, with `extension` (".FIL") after it. A name
// of which no character is left becomes SONG (`fallback`), never a name
// of the extension alone.
// `separators` are the characters after which the name part begins
// (":\/" on Windows; "/" is enough on Linux). Returns null, or the message
// when the result would be the input itself or would not fit the 256-byte
// path.
const char* makeOutputName(std::string_view input, std::string_view extension,
                           std::string_view separators, UpperCaseFn upper, DecodeFn decode,
                           OutputName& out);

// ---- Names in one batch ----

// Whether a file stands at a path: the file system's answer, so that on
// Windows MUSIC003.MID and music003.mid are one file.
using ExistsFn = std::function<bool(const char* path)>;

// Gives `name` an output name no earlier file of the batch was given. A
// name given before is changed as Windows makes short names: the last
// characters of the base replaced by ~1, ~2, ... (SYMPHONY.FIL,
// SYMPHO~1.FIL, ..., SYMPHO~9.FIL, SYMPH~10.FIL; a shorter base keeps its
// letters: ABC~1.FIL), skipping names given before and names that exist.
// A name not given before is kept even when a file stands there: whether
// to replace it is the caller's question. The name is added to `given`.
// Returns null, or kNoFreeName or kPathTooLong with `name` unchanged.
const char* claimOutputName(OutputName& name, std::vector<std::string>& given,
                            const ExistsFn& exists);

}  // namespace encodora
