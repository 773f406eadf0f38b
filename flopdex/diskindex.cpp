/*
 * Keeps the PIANODIR.FIL image in memory and edits it in place. Entries are added to the first
 * empty slot, removed by zeroing and packed to the front, while the total ticks and the song
 * counter (one more than the songs) are moved alongside with sums that stop at their bounds
 * instead of wrapping. Loading and saving go through the host's FileOps and report failures
 * through its callbacks, and a save keeps whatever a longer file holds past the image. Song
 * headers are read into a reused buffer whose unread tail is zeroed, and names pass between
 * 11-byte space-padded fields and "NAME.EXT" text through the host's conversions.
 */
#include "diskindex.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "songlist.h"

namespace flopdex {

namespace {

void noConversion(char*, size_t) {}

void asciiUpper(char* text, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = char(text[i] - 'a' + 'A');
}

}  // namespace

// Compares against the headroom UINT32_MAX - total instead of adding first, so the sum saturates:
// 0xFFFFFFF0 plus 0x20 gives 0xFFFFFFFF, not 0x10.
uint32_t addTicks(uint32_t total, uint32_t ticks) {
  return ticks > UINT32_MAX - total ? UINT32_MAX : total + ticks;
}

// Stops at zero: 5 minus 8 gives 0, not 4294967293.
uint32_t subtractTicks(uint32_t total, uint32_t ticks) { return total > ticks ? total - ticks : 0; }

const TextConv& plainText() {
  // Built on the first call and returned by reference, so every caller shares the one table.
  static const TextConv conv{noConversion, noConversion, asciiUpper};
  return conv;
}

void newIndex(DiskIndex& index) {
  index.bytes.fill(0);
  std::copy(kIndexHeader.begin(), kIndexHeader.end(), index.bytes.begin());
  // A counter of 1 means no songs, since the counter is one more than the filled slots.
  index.setSongCounter(1);
}

void clearEntries(DiskIndex& index) {
  // A damaged image has no slots or totals worth keeping, so it is rebuilt and only the readable
  // part of the title survives.
  if (!indexDamage(index).empty()) {
    // The title as far as it reads as text: up to the first control byte,
    // or an erased disk's 0xFF.
    std::string title = diskTitleText(index);
    // If the title text is "JAZZ" followed by a zero byte, find_if stops at position 4 and four
    // characters are kept.
    title.resize(
        size_t(std::find_if(title.begin(), title.end(),
                            [](char c) { return uint8_t(c) < 0x20 || uint8_t(c) == 0xFF; }) -
               title.begin()));
    // newIndex zeroes the title area too, which is why the text was taken out first and is copied
    // back after.
    newIndex(index);
    std::copy(title.begin(), title.end(), index.diskTitle().begin());
    return;
  }
  // The 60 slots lie back to back from offset 0x10, 80 bytes each, so one memset clears them; the
  // header, the title and the other bytes stay.
  std::memset(index.slot(0), 0, kSlotCount * kSlotSize);
  index.setTotalTicks(0);
  index.setSongCounter(1);
}

bool addEntry(DiskIndex& index, HeaderBuffer& header, std::string_view name, const TextConv& text) {
  size_t free = 0;
  while (free < kSlotCount && index.slotFilled(free)) ++free;
  if (free == kSlotCount) return false;
  // The name goes into the header buffer first, so the entry copied into the slot carries it; the
  // caller's buffer keeps the new name too.
  textToShortName(name, nameField(eseq::EseqHeader(header.data())), text);
  std::memcpy(index.slot(free), header.data() + eseq::kSongEntryOffset, kSlotSize);
  eseq::ConstEseqHeader h(header.data());
  index.setTotalTicks(addTicks(index.totalTicks(), h.songTicks()));
  index.setSongCounter(uint16_t(index.songCounter() + 1));
  return true;
}

void removeEntry(DiskIndex& index, size_t slot) {
  // Out-of-range and empty slots are ignored, so removing the same slot twice takes it off the
  // totals only once.
  if (slot >= kSlotCount || !index.slotFilled(slot)) return;
  eseq::ConstSongEntry e(index.slot(slot));
  // An index written elsewhere may carry totals smaller than its slots;
  // they stop at zero instead of wrapping round to huge numbers.
  index.setTotalTicks(subtractTicks(index.totalTicks(), e.songTicks()));
  index.setSongCounter(index.songCounter() > 0 ? uint16_t(index.songCounter() - 1) : 0);
  // A zero first byte is what slotFilled reads as empty; the slot stays where it is until
  // compactEntries moves the others up.
  std::memset(index.slot(slot), 0, kSlotSize);
}

void compactEntries(DiskIndex& index) {
  size_t next = 0;
  for (size_t i = 0; i < kSlotCount; ++i) {
    if (!index.slotFilled(i)) continue;
    // next never passes i, so a copy never lands on a filled slot that has not been moved yet.
    if (i != next) std::memcpy(index.slot(next), index.slot(i), kSlotSize);
    ++next;
  }
  // Filled slots 0, 3 and 5 become 0, 1 and 2, and slots 3 to 59 are zeroed.
  if (next < kSlotCount) std::memset(index.slot(next), 0, (kSlotCount - next) * kSlotSize);
}

std::string indexDamage(const DiskIndex& index) {
  // The 16-byte signature is checked first, then a counter above 61, which would mean more than 60
  // songs; a counter of 0 passes.
  if (!std::equal(kIndexHeader.begin(), kIndexHeader.end(), index.bytes.begin()))
    return "the signature is wrong";
  // songCounter is one more than the songs; 0 is what an empty index written
  // elsewhere may hold.
  if (index.songCounter() > kSlotCount + 1)
    return "Total Songs: " + std::to_string(index.songCounter() - 1) + ", more than the " +
           std::to_string(kSlotCount) + " slots hold";
  return {};
}

std::string shortIndexDamage(size_t size) {
  return "only " + std::to_string(size) + " bytes, shorter than the " + std::to_string(kIndexSize) +
         " of an index";
}

bool loadIndex(DiskIndex& index, const IndexHost& host) {
  size_t got = 0;
  files::Status st = files::readFileStart(*host.files, host.path(kIndexFileName),
                                          index.bytes.data(), kIndexSize, got);
  if (!st.ok()) {
    host.reportError(host.ctx, st);
    return false;
  }
  // A short file must not leave the previous folder's bytes behind it,
  // where the next save would write them into this folder's index.
  std::memset(index.bytes.data() + got, 0, kIndexSize - got);
  // A short file is reported by its length alone; the signature and counter check runs only on a
  // full 6144 bytes.
  std::string damage = got < kIndexSize ? shortIndexDamage(got) : indexDamage(index);
  if (!damage.empty())
    host.showMessage(host.ctx, (std::string(kIndexDamagedText) + ": " + damage).c_str(), nullptr);
  // Damage is shown but not returned as failure, so the caller still gets the image as read.
  return true;
}

bool indexFileContent(const DiskIndex& index, const IndexHost& host, std::vector<uint8_t>& out) {
  // Starts with the in-memory image; the tail of an existing longer file, if any, is appended
  // after it.
  out.assign(index.bytes.begin(), index.bytes.end());
  const files::FileOps& ops = *host.files;
  const std::string path = host.path(kIndexFileName);
  // A PIANODIR.FIL that is another file of the folder (a link) is not
  // written over that file.
  if (files::Status same = files::checkOwnName(ops, path); !same.ok()) {
    host.reportError(host.ctx, same);
    return false;
  }
  files::FileInfo info;
  files::Error error = 0;
  if (!ops.info(ops.ctx, path.c_str(), info, error)) {
    host.reportError(host.ctx, {error, path});
    return false;
  }
  // Only a regular file longer than 6144 bytes has a tail to keep; anything else gets the image
  // alone.
  if (info.kind != files::Kind::Regular || info.size <= kIndexSize) return true;
  files::Block old;
  files::Status st = files::readWholeFile(ops, path, old);
  if (!st.ok()) {
    host.reportError(host.ctx, st);
    return false;
  }
  // Checked again on the bytes actually read, because the size from info and the size read need
  // not agree.
  if (old.size > kIndexSize)
    out.insert(out.end(), old.data.get() + kIndexSize, old.data.get() + old.size);
  return true;
}

bool saveIndex(const DiskIndex& index, const IndexHost& host) {
  std::vector<uint8_t> content;
  if (!indexFileContent(index, host, content)) return false;
  files::Status st = files::createFile(*host.files, host.path(kIndexFileName), content, true);
  if (!st.ok()) {
    host.reportError(host.ctx, st);
    return false;
  }
  // indexSaved is optional and is called only after a successful write.
  if (host.indexSaved) host.indexSaved(host.ctx);
  return true;
}

bool readSongHeader(HeaderBuffer& header, std::string_view name, const IndexHost& host) {
  // Clears the first signature byte before the read, so that a failed read does not leave the
  // previous song's "COM-ESEQ" for isEseqSong to match.
  header[7] = 0;
  size_t got = 0;
  files::Status st =
      files::readFileStart(*host.files, host.path(name), header.data(), header.size(), got);
  if (!st.ok()) {
    host.reportError(host.ctx, st);
    return false;
  }
  // A short file must not borrow the rest of its header (the signature
  // included) from the song read before it.
  std::memset(header.data() + got, 0, header.size() - got);
  return true;
}

bool isEseqSong(const HeaderBuffer& header) {
  return std::memcmp(header.data() + 7, "COM-ESEQ", 8) == 0;
}

std::string shortNameToText(std::span<const uint8_t, kShortNameSize> field, const TextConv& text) {
  std::string out;
  out.reserve(12);
  for (size_t i = 0; i < 8; ++i)
    if (field[i] != ' ') out.push_back(char(field[i]));
  // The extension is present only when byte 8 is not a space: "SONG    MID" gives "SONG.MID", and
  // "SONG" with blanks gives "SONG" without a dot.
  if (field[8] != ' ') {
    out.push_back('.');
    for (size_t i = 8; i < 11; ++i)
      if (field[i] != ' ') out.push_back(char(field[i]));
  }
  // A zero byte ends the text, as it would a C string.
  out.resize(std::strlen(out.c_str()));
  text.oemToAnsi(out.data(), out.size());
  text.toUpper(out.data(), out.size());
  return out;
}

void textToShortName(std::string_view name, std::span<uint8_t, kShortNameSize> field,
                     const TextConv& text) {
  // A copy, because the conversion works in place and the caller's view is read-only.
  std::string oem(name);
  text.ansiToOem(oem.data(), oem.size());
  std::fill(field.begin(), field.end(), uint8_t(' '));
  size_t i = 0, n = 0;
  // Characters before the first dot fill bytes 0 to 7, and any beyond eight are dropped.
  while (i < oem.size() && oem[i] != '.') {
    if (n < 8) field[n++] = uint8_t(oem[i]);
    ++i;
  }
  n = 8;
  // Skips the first dot and fills bytes 8 to 10, dropping further dots: "LONGNAMEXY.A.BC" gives
  // "LONGNAMEABC". Without a dot, i passes the end and the extension stays blank.
  for (++i; i < oem.size() && n < 11; ++i)
    if (oem[i] != '.') field[n++] = uint8_t(oem[i]);
}

bool sameFileName(std::string_view a, std::string_view b, const TextConv& text) {
  // The host's upper case keeps the length, so names of different lengths can never match.
  if (a.size() != b.size()) return false;
  std::string ua(a), ub(b);
  text.toUpper(ua.data(), ua.size());
  text.toUpper(ub.data(), ub.size());
  return ua == ub;
}

}  // namespace flopdex
