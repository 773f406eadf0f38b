// PIANODIR.FIL, the play-list index of a song disk: one fixed 6144-byte
// image (DiskIndex) kept in memory and always written back whole, and the
// 119-byte headerBuffer that holds the song header read last. Portable:
// the platform comes in through IndexHost (code pages, error box) and the
// suite's files module, over whichever FileOps the host names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "eseq.h"
#include "files.h"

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

struct IndexHost {
  void* ctx = nullptr;
  TextConv text{};
  // Every read and write goes through the files module over these.
  const files::FileOps* files = nullptr;
  // Where bare names lie: empty for the current folder, else a folder with
  // its separator at the end.
  std::string folder;
  // The error box: the system's text for the failure, or the fallback
  // sentence; the status names the file as the host named it.
  void (*reportError)(void* ctx, const files::Status& status) = nullptr;
  // Tells the song list that PIANODIR.FIL was written (may be null).
  void (*indexSaved)(void* ctx) = nullptr;
  // A message of the program's own; caption null means the default caption.
  void (*showMessage)(void* ctx, const char* text, const char* caption) = nullptr;
  // A question of the program's own, true for Yes; null where nobody can be
  // asked (the command line), which is No.
  bool (*askYesNo)(void* ctx, const char* text, const char* caption) = nullptr;

  // The path of a bare name for the file jobs.
  std::string path(std::string_view name) const { return folder + std::string(name); }
};

// ---- Operations on DiskIndex and headerBuffer ----

// The header, 6128 zero bytes, songCounter 1. Writes nothing.
void newIndex(DiskIndex& index);
// Zeroes the 60 slots, totalTicks 0, songCounter 1; header, title and the
// uninterpreted bytes stay. A damaged index (indexDamage) starts again from
// newIndex instead, keeping only the disk title as far as it reads as text
// (up to its first control byte or 0xFF).
void clearEntries(DiskIndex& index);
// What makes an index image unusable, or null when nothing does: a header
// other than kIndexHeader, or a song count no 60 slots can hold.
inline constexpr char kIndexDamagedText[] = "PIANODIR.FIL is damaged";
std::string indexDamage(const DiskIndex& index);
// What is wrong with a PIANODIR.FIL of `size` bytes, shorter than an index.
std::string shortIndexDamage(size_t size);
// Totals that stop at their bounds instead of wrapping round.
uint32_t addTicks(uint32_t total, uint32_t ticks);
uint32_t subtractTicks(uint32_t total, uint32_t ticks);
// Puts `name` (textToShortName) into the header's fileName/fileExt, copies
// the header's SongEntry into the first empty slot and adds to the totals.
// False, with nothing changed, when all 60 slots are filled.
bool addEntry(DiskIndex& index, HeaderBuffer& header, std::string_view name, const TextConv& text);
// Empties a filled slot and takes it off the totals; an empty slot stays.
void removeEntry(DiskIndex& index, size_t slot);
// Moves the filled slots together at the front, in order; totals stay.
void compactEntries(DiskIndex& index);

// Reads up to 6144 bytes of PIANODIR.FIL into the index, zeroing what a
// shorter file leaves. Failure is reported through the host; a damaged
// image, or a file shorter than 6144 bytes, is loaded all the same (so
// that the folder still lists) and reported as a message, "PIANODIR.FIL is
// damaged: " and what is wrong.
bool loadIndex(DiskIndex& index, const IndexHost& host);
// Writes the 6144 bytes as the whole of PIANODIR.FIL, created or replaced
// atomically, and tells the list; failure is reported and leaves the file
// as it was.
bool saveIndex(const DiskIndex& index, const IndexHost& host);
// What saveIndex writes: the image, then whatever a longer PIANODIR.FIL
// holds beyond its 6144 bytes, which the suite does not interpret but
// keeps. False, reported, when that cannot be read.
bool indexFileContent(const DiskIndex& index, const IndexHost& host, std::vector<uint8_t>& out);
// Reads up to 119 bytes of the file; what a shorter file leaves is zeroed.
bool readSongHeader(HeaderBuffer& header, std::string_view name, const IndexHost& host);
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
