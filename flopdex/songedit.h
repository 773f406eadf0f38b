// Song Properties without the window: the song buffer made ready for the
// dialog (name, lengths, scan, delays, compaction), a delay committed, the
// texts shown and stored with their padding rules, the title centred, and
// the index slot brought in line after a save. Portable; the code pages come
// in as a TextConv.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "diskindex.h"

namespace flopdex {

inline constexpr char kMalformedSongText[] = "Unrecognized or Missing Statement in file";

inline constexpr size_t kCommentSize = 8;
inline constexpr size_t kTitleLineSize = 16;

// The block a song of these bytes needs for editing: the file, never less
// than the header, and the room the compaction may need. The caller sets
// fileLength to the true size first (prepareSong does).
size_t songBufferSize(std::span<const uint8_t> song, size_t fileSize);

// fileLength := the size read from the file system; fileName and fileExt :=
// the name under which the file lies (textToShortName).
void prepareSong(std::span<uint8_t> song, uint32_t fileSize, std::string_view name,
                 const TextConv& text);

// Scans the stream and, on success, stores its sum in songTicks and its end
// in fileLength and eventLength.
bool rescanSong(std::span<uint8_t> song);

// The two delays as the dialog opens, in ticks; absent records stay empty.
struct SongDelays {
  std::optional<uint32_t> before;
  std::optional<uint32_t> after;
};

// The dialog's opening work on the stream: scan, the delays as they stand,
// then the compaction, and songTicks and the lengths from the compacted
// stream, so that the Duration box shows what a save stores and a later
// open finds. Empty when the stream is malformed or the block lacks the
// room, and then the caller shows "Unrecognized or Missing Statement in
// file".
std::optional<SongDelays> openSongStream(std::span<uint8_t> song);

enum class DelayField { Before, After };

// A delay typed in milliseconds: stored as ticksFromMs when the record
// exists, then the stream rescanned. `shownMs` is what the field shows
// afterwards (empty: leave the typed text); `ok` false means the rescan
// failed and the dialog must close as cancelled.
struct DelayCommit {
  bool ok = true;
  std::optional<uint32_t> shownMs;
};
DelayCommit commitDelay(std::span<uint8_t> song, DelayField field, uint32_t ms);

// A text field as the dialog shows it: 0x00 as a blank, trailing blanks
// cut (leading ones kept), OEM to ANSI.
std::string fieldText(std::span<const uint8_t> field, const TextConv& text);

// Save: the comment, ANSI to OEM, left-aligned, at most 8 characters, its
// trailing blanks stored as 0x00.
void storeComment(std::span<uint8_t, kCommentSize> field, std::string_view comment,
                  const TextConv& text);
// Save: both title lines blank-padded into their 16 bytes, then the
// trailing blanks of the 32-byte title stored as 0x00.
void storeTitle(std::span<uint8_t, 2 * kTitleLineSize> title, std::string_view line1,
                std::string_view line2, const TextConv& text);

// A title line centred in 16 columns (the larger half of the free columns
// to the left, no trailing blanks). Empty when the line is empty or all
// blanks: then it stays as it is.
std::optional<std::string> centreTitleLine(std::string_view line);

// The Duration box: the list's durationText, with a trailing blank.
std::string durationBoxText(uint32_t songTicks);

// After a save: totalTicks follows the change of songTicks (unsigned 32-bit)
// and the slot takes the song's SongEntry.
void updateIndexSlot(DiskIndex& index, size_t slot, std::span<const uint8_t> song);

}  // namespace flopdex
