// Opens any bytes as a MIDI file and reads every event.
#include <cstddef>
#include <cstdint>

#include "smf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  smf::MidiFile file;
  if (smf::openMidi({data, size}, file) != smf::ReadResult::Ok) return 0;
  smf::MidiEvent ev;
  uint64_t sum = 0;
  while (smf::nextEvent(file, ev) == smf::ReadResult::Event) {
    // Touch every byte handed out, so a span past the image is caught.
    for (uint8_t b : ev.bytes) sum += b;
    sum += ev.status + ev.time;
  }
  volatile uint64_t sink = sum;
  (void)sink;
  return 0;
}
