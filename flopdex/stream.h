// The event stream of a song held whole in memory: the scan that checks it
// and sums its waits, the compaction that tidies it (waits merged, nothing
// after the end mark, a wait always before it), the two delay records and
// the clock-time conversions at 750 ticks per second.
//
// Every function takes the whole block the song lives in. The song's length
// is the fileLength of its header, but nothing is ever read or written
// outside the block, whatever that field says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace flopdex {

inline constexpr uint16_t kMaxDelayTicks = 16383;

struct ScanResult {
  uint32_t ticks = 0;  // sum of the waits, those inside system exclusive messages too
  size_t end = 0;      // offset just past the EndMark
};

// Walks the stream from 0x77 to fileLength. Fails on a data byte where a
// status should be, on a record or system exclusive message that runs past
// fileLength, on a missing EndMark, on a block shorter than the header and
// on a stream that Decodora's conversion refuses.
std::optional<ScanResult> scanEvents(std::span<const uint8_t> song);

// The block size that compactEvents needs for this song: the end of the
// stream plus the most it can grow. 0 when the stream does not scan.
size_t compactCapacity(std::span<const uint8_t> song);

// Rewrites the stream from 0x77 in its compacted form and returns the offset
// just past the new EndMark. Fails, leaving the block as it was, when the
// stream does not scan or the result does not fit the block. Bytes between
// the new end and the old fileLength are zeroed. fileLength, eventLength
// and songTicks are the caller's to update.
std::optional<size_t> compactEvents(std::span<uint8_t> song);

// delayBefore: the LongWait at 0x79. delayAfter: the LongWait at
// 0x73 + eventLength, just before the closing EndMark. Each exists only when
// an F4 stands there and its three bytes lie inside the song.
std::optional<uint32_t> delayBefore(std::span<const uint8_t> song);
std::optional<uint32_t> delayAfter(std::span<const uint8_t> song);
// Stores ticks (capped at 16383) into the record; false, storing nothing,
// when the record does not exist.
bool setDelayBefore(std::span<uint8_t> song, uint32_t ticks);
bool setDelayAfter(std::span<uint8_t> song, uint32_t ticks);

// floor(ticks * 4 / 3): a delay in thousandths of a second.
uint32_t msFromTicks(uint32_t ticks);
// floor(ms * 3 / 4), capped at 16383.
uint32_t ticksFromMs(uint32_t ms);

}  // namespace flopdex
