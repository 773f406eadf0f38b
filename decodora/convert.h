// E-SEQ song to Standard MIDI File (format 0, one track, 384 ticks per
// quarter note), and the naming of the output file. Portable: no file access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bytes {
class ByteSink;
}

namespace decodora {

inline constexpr const char* kNotEseq = "Not a recognized ESEQ file format";
inline constexpr const char* kCorrupt = "ESEQ file is corrupt";

enum class ConvertStatus {
  Ok,
  NotEseq,     // signature is not "COM-ESEQ"
  Corrupt,     // truncated stream, no EndMark, or a bad data byte
  OutputFull,  // the output block was too small; nothing was written past it
};

struct ConvertResult {
  ConvertStatus status = ConvertStatus::Ok;
  size_t size = 0;  // bytes of MIDI file at the start of the output block (Ok only)

  bool ok() const { return status == ConvertStatus::Ok; }
  // The user's message for NotEseq and Corrupt; null otherwise.
  const char* message() const;
};

// Converts the whole E-SEQ file in `input` into `output`. On anything but Ok
// the block's content is of no use.
//
// With a sink, `output` is a buffer (64 bytes or more) that is sent to the
// sink each time it fills and once at the end, and the track length is
// written last, through the sink's writeAt once its place has been sent:
// so a song of any size converts in a small buffer while the sink writes it
// out. The result's size then counts every byte; OutputFull means that the
// sink refused a write, and a corrupt song may have sent some bytes first.
ConvertResult convertEseqToMidi(std::span<const uint8_t> input, std::span<uint8_t> output,
                                bytes::ByteSink* sink = nullptr);

// The first block tried: twice the input, which suffices for real songs.
inline constexpr size_t firstOutputSize(size_t inputSize) { return 2 * inputSize; }

// A block of this size always holds the conversion of an input of
// inputSize bytes: no record expands by more than 5/2 (a PrefixRecord of
// 2 bytes becomes 00 FF 20 01 nn), delta-times grow only with the waits
// that make them, and the MIDI header and opening events (68 bytes at
// most) are shorter than the 119-byte song header.
inline constexpr size_t worstCaseOutputSize(size_t inputSize) { return 3 * inputSize + 64; }

// The conversion into a vector: first into firstOutputSize, then, for
// pathological streams, once more into worstCaseOutputSize. On anything
// but Ok the vector is empty.
ConvertResult convertToVector(std::span<const uint8_t> input, std::vector<uint8_t>& out);

// The opening tempo in microseconds per quarter note for a tempoCode.
inline constexpr uint32_t openingTempo(uint8_t tempoCode) { return 60000000u / (tempoCode + 29u); }

// The tempo a TempoRatio of v sets in a song of this tempoCode, in
// microseconds per quarter note. A ratio of 0, or one so small that the
// tempo would not fit the 24 bits of a Set Tempo event, gives the slowest
// tempo MIDI can state (16,777,215) rather than a wrapped value.
uint32_t ratioTempo(uint32_t v, uint8_t tempoCode);

// Upper-cases a path in place: the system's upper-casing of the ANSI code
// page on Windows; null leaves the path as it is.
using UpperCaseFn = void (*)(std::string& text);

// The output name: the path up to the start of its extension (the
// characters after the last dot of the file name), a "." when that does
// not end in one, then "MID"; then the whole path upper-cased. `separators`
// are the characters that end a folder name ("\\/:" on Windows, "/" on Linux).
std::string makeOutputName(std::string_view path, std::string_view separators, UpperCaseFn upper);

}  // namespace decodora
