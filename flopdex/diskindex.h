// PIANODIR.FIL, the play-list index of a song disk: one fixed 6144-byte
// image (DiskIndex) kept in memory and always written back whole, and the
// 119-byte headerBuffer that holds the song header read last. Portable:
// the platform comes in through IndexHost (files, code pages, error box).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "eseq.h"

namespace flopdex {

inline constexpr size_t kIndexSize = 0x1800;  // 6144
inline constexpr size_t kSlotCount = 60;
inline constexpr size_t kSlotSize = eseq::kSongEntrySize;  // 80
inline constexpr size_t kEntriesOffset = 0x0010;
inline constexpr size_t kDiskTitleOffset = 0x12D0;
inline constexpr size_t kDiskTitleSize = 64;
inline constexpr size_t kTotalTicksOffset = 0x1310;
inline constexpr size_t kSongCounterOffset = 0x1316;
inline constexpr size_t kShortNameSize = 11;  // fileName (8) + fileExt (3)
inline constexpr char kIndexFileName[] = "PIANODIR.FIL";

// FE 00 00 00 14 00 00 "PIANODIR" 00
inline constexpr std::array<uint8_t, 16> kIndexHeader = {
    0xFE, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 'P', 'I', 'A', 'N', 'O', 'D', 'I', 'R', 0x00};

struct DiskIndex {
  std::array<uint8_t, kIndexSize> bytes{};

  uint8_t* slot(size_t i) { return bytes.data() + kEntriesOffset + i * kSlotSize; }
  const uint8_t* slot(size_t i) const { return bytes.data() + kEntriesOffset + i * kSlotSize; }
  // A slot is empty exactly when its first byte is 0.
  bool slotFilled(size_t i) const { return slot(i)[0] != 0; }
  std::span<uint8_t, kDiskTitleSize> diskTitle() {
    return std::span<uint8_t, kDiskTitleSize>(bytes.data() + kDiskTitleOffset, kDiskTitleSize);
  }
  std::span<const uint8_t, kDiskTitleSize> diskTitle() const {
    return std::span<const uint8_t, kDiskTitleSize>(bytes.data() + kDiskTitleOffset,
                                                    kDiskTitleSize);
  }
  uint32_t totalTicks() const { return bytes::readU32LE(bytes.data() + kTotalTicksOffset); }
  void setTotalTicks(uint32_t v) { bytes::writeU32LE(bytes.data() + kTotalTicksOffset, v); }
  uint16_t songCounter() const { return bytes::readU16LE(bytes.data() + kSongCounterOffset); }
  void setSongCounter(uint16_t v) { bytes::writeU16LE(bytes.data() + kSongCounterOffset, v); }
};

using HeaderBuffer = std::array<uint8_t, eseq::kHeaderSize>;

// A song entry's fileName and fileExt, which lie one after the other, as
// the one 11-byte name field that entries are matched and renamed by.
inline std::span<uint8_t, kShortNameSize> nameField(eseq::SongEntry entry) {
  return std::span<uint8_t, kShortNameSize>(entry.fileName().data(), kShortNameSize);
}
inline std::span<const uint8_t, kShortNameSize> nameField(eseq::ConstSongEntry entry) {
  return std::span<const uint8_t, kShortNameSize>(entry.fileName().data(), kShortNameSize);
}

// ---- Platform parameters ----

// Single-byte text conversions, in place, over n bytes (the text keeps its
// length). Windows passes the OEM/ANSI code pages and CharUpperBuff.
struct TextConv {
  void (*oemToAnsi)(char* text, size_t n);
  void (*ansiToOem)(char* text, size_t n);
  void (*toUpper)(char* text, size_t n);
};

// Identity code pages and ASCII upper case: native tests and the command line.
const TextConv& plainText();

// File access by bare name in the current directory. Each returns false
// with the system's error code in `error`.
struct FileAccess {
  // Opens an existing file, shared for reading, and reads up to `max` bytes
  // from its start into buf; `got` is the count read.
  bool (*readStart)(void* ctx, const char* name, uint8_t* buf, size_t max, size_t& got,
                    uint32_t& error);
  // Opens the file with no sharing (created when `create`, else it must
  // exist) and writes n bytes over its start; the rest of the file stays.
  bool (*writeStart)(void* ctx, const char* name, const uint8_t* data, size_t n, bool create,
                     uint32_t& error);
  // Gives an existing file the whole new content: a file that cannot be
  // opened for writing is refused; else the bytes go to a new file in the
  // same folder, flushed, which then takes the original's name and
  // attributes, so that a failed write leaves the original as it was. When
  // no new file can be made there, the file is written in place and cut.
  bool (*replace)(void* ctx, const char* name, const uint8_t* data, size_t n, uint32_t& error);
  // Gives a file a new name; refused when another file has that name.
  bool (*move)(void* ctx, const char* from, const char* to, uint32_t& error);
};

struct IndexHost {
  void* ctx = nullptr;
  TextConv text{};
  FileAccess files{};
  // The error box: the system's text for the code, or the fallback sentence.
  void (*reportError)(void* ctx, uint32_t code) = nullptr;
  // Tells the song list that PIANODIR.FIL was written (may be null).
  void (*indexSaved)(void* ctx) = nullptr;
  // A message of the program's own; caption null means the default caption.
  void (*showMessage)(void* ctx, const char* text, const char* caption) = nullptr;
};

// ---- Operations on DiskIndex and headerBuffer ----

// The header, 6128 zero bytes, songCounter 1. Writes nothing.
void newIndex(DiskIndex& index);
// Zeroes the 60 slots, totalTicks 0, songCounter 1; header, title and the
// uninterpreted bytes stay.
void clearEntries(DiskIndex& index);
// Puts `name` (textToShortName) into the header's fileName/fileExt, copies
// the header's SongEntry into the first empty slot and adds to the totals.
// False, with nothing changed, when all 60 slots are filled.
bool addEntry(DiskIndex& index, HeaderBuffer& header, std::string_view name, const TextConv& text);
// Empties a filled slot and takes it off the totals; an empty slot stays.
void removeEntry(DiskIndex& index, size_t slot);
// Moves the filled slots together at the front, in order; totals stay.
void compactEntries(DiskIndex& index);

// Reads up to 6144 bytes of PIANODIR.FIL into the index, zeroing what a
// shorter file leaves; no check of size or header. Failure is reported
// through the host.
bool loadIndex(DiskIndex& index, const IndexHost& host);
// Writes the 6144 bytes over the start of PIANODIR.FIL (created if absent,
// never truncated) and tells the list; failure is reported.
bool saveIndex(const DiskIndex& index, const IndexHost& host);
// Reads up to 119 bytes of the file; what a shorter file leaves is zeroed.
bool readSongHeader(HeaderBuffer& header, std::string_view name, const IndexHost& host);
// Writes the 119 bytes over the start of an existing file.
bool writeSongHeader(const HeaderBuffer& header, std::string_view name, const IndexHost& host);
// True when bytes 7..14 read "COM-ESEQ"; byte 0 is not examined.
bool isEseqSong(const HeaderBuffer& header);

// 11-byte name field to "NAME.EXT" (spaces skipped, no dot without an
// extension), converted OEM to ANSI and upper-cased.
std::string shortNameToText(std::span<const uint8_t, kShortNameSize> field, const TextConv& text);
// "NAME" or "NAME.EXT" to the 11-byte field: ANSI to OEM, space padded, at
// most 8 + 3 characters, letters keep their case.
void textToShortName(std::string_view name, std::span<uint8_t, kShortNameSize> field,
                     const TextConv& text);

// Case-insensitive comparison of two file names, by the host's upper case.
bool sameFileName(std::string_view a, std::string_view b, const TextConv& text);

}  // namespace flopdex
