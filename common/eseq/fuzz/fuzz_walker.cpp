// Walks arbitrary bytes as a song stream and splits every SysEx message
// into its packets; the walker must stop without reading past the data.
#include <cstddef>
#include <cstdint>

#include "eseq.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> file(data, size);
  eseq::classify(file);
  eseq::RecordWalker walker(file, size < eseq::kStreamOffset ? 0 : eseq::kStreamOffset);
  eseq::Record rec;
  size_t last = 0;
  while (walker.next(rec) == eseq::WalkResult::Record) {
    if (walker.position() <= last) __builtin_trap();  // must always move on
    last = walker.position();
    if (rec.kind == eseq::RecordKind::SysEx) {
      eseq::SysExPackets packets(rec.data);
      eseq::SysExPacket p;
      while (packets.next(p)) {
      }
    }
  }
  return 0;
}
