/*
 * Prepares a song buffer for the Song Properties dialog and writes its fields back. The header's
 * lengths and song ticks come from a scan of the event stream. The delays are read before
 * compaction, and the stream is scanned again after it. Text fields move between OEM bytes padded
 * with blanks or zeros and trimmed ANSI strings. After a save, the index's total and slot are
 * patched from the song's header.
 */
#include "songedit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "eseq.h"
#include "songlist.h"
#include "stream.h"

namespace flopdex {

namespace {

// eventLength counts only the bytes past the header: an end of kHeaderSize + 100 gives fileLength
// kHeaderSize + 100 and eventLength 100.
void setLengths(std::span<uint8_t> song, size_t end) {
  eseq::EseqHeader h(song.data());
  h.setFileLength(uint32_t(end));
  h.setEventLength(uint32_t(end - eseq::kHeaderSize));
}

// Left-aligned, ANSI to OEM, blank-padded to the field.
void storeText(std::span<uint8_t> field, std::string_view text, const TextConv& conv) {
  // The text is cut to the field's size before conversion, so the memcpy below copies at most
  // field.size() bytes.
  std::string oem(text.substr(0, field.size()));
  if (!oem.empty()) conv.ansiToOem(oem.data(), oem.size());
  std::fill(field.begin(), field.end(), uint8_t(' '));
  std::memcpy(field.data(), oem.data(), oem.size());
}

void trailingBlanksToZero(std::span<uint8_t> field) {
  // Walks back from the end and zeroes blanks until the first non-blank; blanks inside the text
  // stay.
  for (size_t i = field.size(); i > 0 && field[i - 1] == ' '; --i) field[i - 1] = 0;
}

}  // namespace

size_t songBufferSize(std::span<const uint8_t> song, size_t fileSize) {
  // Takes the largest of the buffer, the size on disk and a header, then raises it to what
  // compactCapacity asks for.
  size_t size = std::max({song.size(), fileSize, eseq::kHeaderSize});
  return std::max(size, compactCapacity(song));
}

void prepareSong(std::span<uint8_t> song, uint32_t fileSize, std::string_view name,
                 const TextConv& text) {
  eseq::EseqHeader(song.data()).setFileLength(fileSize);
  textToShortName(name, nameField(eseq::EseqHeader(song.data())), text);
}

bool rescanSong(std::span<uint8_t> song) {
  auto scan = scanEvents(song);
  if (!scan) return false;
  eseq::EseqHeader(song.data()).setSongTicks(scan->ticks);
  setLengths(song, scan->end);
  return true;
}

std::optional<SongDelays> openSongStream(std::span<uint8_t> song) {
  if (!rescanSong(song)) return std::nullopt;
  // The delays are taken from the stream as scanned, before compactEvents rewrites it.
  SongDelays delays{delayBefore(song), delayAfter(song)};
  auto end = compactEvents(song);
  if (!end) return std::nullopt;
  setLengths(song, *end);
  // The length of the stream as it will be saved, which a later open
  // finds again: the compaction may have dropped waits.
  if (!rescanSong(song)) return std::nullopt;
  return delays;
}

DelayCommit commitDelay(std::span<uint8_t> song, DelayField field, uint32_t ms) {
  DelayCommit result;
  uint32_t ticks = ticksFromMs(ms);
  bool stored =
      field == DelayField::Before ? setDelayBefore(song, ticks) : setDelayAfter(song, ticks);
  // The stored value is read back and turned into milliseconds only when a record took it, so the
  // field shows the value after its round trip through ticks. The rescan runs either way.
  if (stored) {
    auto value = field == DelayField::Before ? delayBefore(song) : delayAfter(song);
    if (value) result.shownMs = msFromTicks(*value);
  }
  result.ok = rescanSong(song);
  return result;
}

std::string fieldText(std::span<const uint8_t> field, const TextConv& text) {
  std::string s(field.begin(), field.end());
  std::replace(s.begin(), s.end(), '\0', ' ');
  s.erase(s.find_last_not_of(' ') + 1);  // npos + 1 == 0: all blanks
  if (!s.empty()) text.oemToAnsi(s.data(), s.size());
  return s;
}

void storeComment(std::span<uint8_t, kCommentSize> field, std::string_view comment,
                  const TextConv& text) {
  storeText(field, comment, text);
  trailingBlanksToZero(field);
}

void storeTitle(std::span<uint8_t, 2 * kTitleLineSize> title, std::string_view line1,
                std::string_view line2, const TextConv& text) {
  storeText(title.first(kTitleLineSize), line1, text);
  storeText(title.last(kTitleLineSize), line2, text);
  // One 32-byte title: an empty second line zeroes the first line's padding.
  trailingBlanksToZero(title);
}

std::optional<std::string> centreTitleLine(std::string_view line) {
  size_t last = line.find_last_not_of(' ');
  if (last == std::string_view::npos) return std::nullopt;
  std::string_view core = line.substr(0, last + 1);
  // core holds a non-blank here, so find_first_not_of cannot return npos.
  core.remove_prefix(core.find_first_not_of(' '));
  size_t n = core.size();
  // Example: "ABC" leaves 13 free columns, and (16 - 3 + 1) / 2 = 7 blanks go to the left. A line
  // of 16 or more characters gets none.
  size_t k = n >= kTitleLineSize ? 0 : (kTitleLineSize - n + 1) / 2;
  return std::string(k, ' ') + std::string(core);
}

std::string durationBoxText(uint32_t songTicks) { return durationText(songTicks) + " "; }

void updateIndexSlot(DiskIndex& index, size_t slot, std::span<const uint8_t> song) {
  // A slot out of range, or a song shorter than a header, leaves the index untouched.
  if (slot >= kSlotCount || song.size() < eseq::kHeaderSize) return;
  uint32_t oldTicks = eseq::ConstSongEntry(index.slot(slot)).songTicks();
  uint32_t newTicks = eseq::ConstEseqHeader(song.data()).songTicks();
  // The change applied, within the bounds of the field: never a wrap.
  const int64_t total = int64_t(index.totalTicks()) + newTicks - oldTicks;
  index.setTotalTicks(uint32_t(std::clamp<int64_t>(total, 0, UINT32_MAX)));
  // The slot takes the song entry that lies at kSongEntryOffset in the song's header.
  std::memcpy(index.slot(slot), song.data() + eseq::kSongEntryOffset, kSlotSize);
}

}  // namespace flopdex
