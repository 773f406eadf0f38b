// Standard MIDI Files assembled event by event: the demo songs for the
// converters, the fuzz seeds, and a many-track file for the benchmarks.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "demo_songs.h"
#include "smf_chunks.h"

namespace demo {

namespace {

// One track's events at absolute ticks; written out sorted by time (stable,
// so events given at the same tick keep their order) with delta-times and,
// where the status repeats, running status.
class TrackBuilder {
 public:
  void event(uint32_t tick, std::initializer_list<uint8_t> bytes) {
    Event e{tick, {}};
    for (uint8_t b : bytes) e.bytes.push_back(b);
    events_.push_back(std::move(e));
  }
  void meta(uint32_t tick, uint8_t type, std::string_view text) {
    Event e{tick, {0xFF, type}};
    varLen(e.bytes, uint32_t(text.size()));
    for (char c : text) e.bytes.push_back(uint8_t(c));
    events_.push_back(std::move(e));
  }
  void tempo(uint32_t tick, uint32_t usPerQuarter) {
    event(tick, {0xFF, 0x51, 0x03, uint8_t(usPerQuarter >> 16), uint8_t(usPerQuarter >> 8),
                 uint8_t(usPerQuarter)});
  }
  // A system exclusive event (F0 or F7) with its length.
  void sysex(uint32_t tick, uint8_t status, std::initializer_list<uint8_t> data) {
    Event e{tick, {status}};
    varLen(e.bytes, uint32_t(data.size()));
    for (uint8_t b : data) e.bytes.push_back(b);
    events_.push_back(std::move(e));
  }
  // A note: on at `tick`, off (note-on with velocity 0) `length` ticks later.
  void note(uint32_t tick, uint32_t length, uint8_t ch, uint8_t key, uint8_t vel) {
    event(tick, {uint8_t(0x90 | ch), key, vel});
    event(tick + length, {uint8_t(0x90 | ch), key, 0});
  }
  void chord(uint32_t tick, uint32_t length, uint8_t ch, std::initializer_list<uint8_t> keys,
             uint8_t vel) {
    for (uint8_t k : keys) note(tick, length, ch, k, vel);
  }
  void pedal(uint32_t down, uint32_t up, uint8_t ch, uint8_t controller = 64) {
    event(down, {uint8_t(0xB0 | ch), controller, 127});
    event(up, {uint8_t(0xB0 | ch), controller, 0});
  }

  std::vector<uint8_t> body() {
    std::stable_sort(events_.begin(), events_.end(),
                     [](const Event& a, const Event& b) { return a.tick < b.tick; });
    std::vector<uint8_t> out;
    uint32_t last = 0;
    uint8_t running = 0;
    for (const Event& e : events_) {
      varLen(out, e.tick - last);
      last = e.tick;
      size_t from = 0;
      if (e.bytes[0] < 0xF0) {
        if (e.bytes[0] == running) from = 1;
        running = e.bytes[0];
      } else {
        running = 0;
      }
      for (size_t i = from; i < e.bytes.size(); ++i) out.push_back(e.bytes[i]);
    }
    for (uint8_t b : {0x00, 0xFF, 0x2F, 0x00}) out.push_back(b);
    return out;
  }

 private:
  struct Event {
    uint32_t tick;
    std::vector<uint8_t> bytes;
  };
  static void varLen(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t groups[5];
    int n = 0;
    do groups[n++] = uint8_t(v & 0x7F);
    while ((v >>= 7) != 0);
    while (n > 1) out.push_back(uint8_t(groups[--n] | 0x80));
    out.push_back(groups[0]);
  }
  std::vector<Event> events_;
};

std::vector<uint8_t> assemble(uint16_t format, uint16_t division,
                              std::vector<TrackBuilder>& tracks) {
  std::vector<uint8_t> out = smf::headerChunk(format, uint16_t(tracks.size()), division);
  for (auto& t : tracks)
    for (uint8_t b : smf::trackChunk(t.body())) out.push_back(b);
  return out;
}

// Format 1, division 480: a conductor track with the title and a slowing
// tempo, a right hand, and a left hand with the sustain pedal on each bar.
std::vector<uint8_t> nocturne() {
  constexpr uint32_t q = 480, bar = 4 * q;
  std::vector<TrackBuilder> t(3);
  t[0].meta(0, 0x03, "Nocturne, E flat");  // 16 characters: the first title line
  t[0].meta(0, 0x03, "Andante");
  t[0].event(0, {0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08});  // 4/4
  t[0].event(0, {0xFF, 0x59, 0x02, 0xFD, 0x00});              // E flat major
  t[0].tempo(0, 857143);                                      // 70 BPM
  t[0].tempo(6 * bar, 923077);                                // 65 BPM
  t[0].tempo(7 * bar, 1090909);                               // 55 BPM, ritardando
  t[0].meta(7 * bar, 0x06, "rit.");
  t[1].meta(0, 0x03, "Right hand");
  t[1].event(0, {0xC0, 0x00});
  const uint8_t melody[] = {70, 79, 77, 75, 77, 75, 74, 75, 70, 72, 74, 75, 79, 77, 75, 74,
                            75, 77, 79, 82, 80, 79, 77, 75, 74, 72, 70, 72, 74, 75, 74, 75};
  for (uint32_t i = 0; i < 32; ++i) {
    uint8_t vel = uint8_t(60 + (i % 8) * 5);
    t[1].note(i * q, q - 30, 0, melody[i], vel);
    if (i % 4 == 3)
      t[1].note(i * q + q / 2, q / 2 - 20, 0, uint8_t(melody[i] + 2), uint8_t(vel - 10));
  }
  t[1].chord(8 * bar, 2 * bar, 0, {63, 67, 70, 75}, 70);  // final chord, held
  t[2].meta(0, 0x03, "Left hand");
  t[2].event(0, {0xC1, 0x00});
  const uint8_t roots[] = {39, 44, 46, 39, 44, 41, 46, 39};
  for (uint32_t b = 0; b < 8; ++b) {
    t[2].pedal(b * bar + 10, (b + 1) * bar - 20, 1);
    for (uint32_t k = 0; k < 8; ++k) {
      const uint8_t offsets[] = {0, 7, 12, 16, 19, 16, 12, 7};
      t[2].note(b * bar + k * (q / 2), q / 2, 1, uint8_t(roots[b] + offsets[k]),
                uint8_t(50 + k * 2));
    }
  }
  t[2].pedal(8 * bar, 10 * bar, 1);
  t[2].chord(8 * bar, 2 * bar, 1, {27, 39, 46}, 60);
  return assemble(1, q, t);
}

// Format 0, division 96: a GM reset, oom-pah-pah in 3/4 on one channel,
// a faster middle part, the soft pedal, and note-offs as 8n messages.
std::vector<uint8_t> valse() {
  constexpr uint32_t q = 96, bar = 3 * q;
  std::vector<TrackBuilder> t(1);
  t[0].meta(0, 0x03, "Little Valse");
  t[0].sysex(0, 0xF0, {0x7E, 0x7F, 0x09, 0x01, 0xF7});  // GM system on
  t[0].event(0, {0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08});
  t[0].tempo(0, 400000);  // 150 BPM
  t[0].event(0, {0xC0, 0x00});
  t[0].event(0, {0xB0, 0x07, 100});
  const uint8_t bass[] = {48, 43, 48, 43, 41, 43, 48, 48, 48, 43, 48, 43, 41, 43, 48, 48};
  const uint8_t tune[] = {72, 71, 72, 74, 76, 74, 72, 72, 76, 77, 79, 77, 76, 74, 72, 72};
  for (uint32_t b = 0; b < 16; ++b) {
    const uint32_t at = b * bar;
    if (b == 8) t[0].tempo(at, 352941);   // 170 BPM: the middle part
    if (b == 12) t[0].tempo(at, 428571);  // 140 BPM
    t[0].event(at, {0x90, bass[b], 80});
    t[0].event(at + q - 8, {0x80, bass[b], 64});
    for (uint32_t beat = 1; beat < 3; ++beat)
      t[0].chord(at + beat * q, q / 2, 0,
                 {uint8_t(bass[b] + 16), uint8_t(bass[b] + 19), uint8_t(bass[b] + 24)}, 56);
    t[0].note(at, 2 * q, 0, tune[b], 90);
    t[0].note(at + 2 * q, q - 10, 0, uint8_t(tune[b] - 3), 82);
  }
  t[0].pedal(12 * bar, 16 * bar, 0, 67);  // soft pedal for the last four bars
  t[0].chord(16 * bar, 2 * bar, 0, {48, 60, 64, 67, 72}, 70);
  return assemble(0, q, t);
}

// Format 1, division 384: an ensemble piece with drums on channel 10, a
// system exclusive message sent in two packets, a channel prefix, pitch
// bends, a six-note chord, and markers.
std::vector<uint8_t> toccata() {
  constexpr uint32_t q = 384, bar = 4 * q;
  std::vector<TrackBuilder> t(4);
  t[0].meta(0, 0x03, "Toccata for Piano and Drums");
  t[0].meta(0, 0x02, "(c) the eseq suite, demo");
  t[0].tempo(0, 500000);
  t[0].tempo(2 * bar, 461538);  // 130 BPM
  t[0].meta(2 * bar, 0x06, "B");
  // Master volume, in two packets a quarter apart.
  t[0].sysex(0, 0xF0, {0x7F, 0x7F, 0x04});
  t[0].sysex(q, 0xF7, {0x01, 0x00, 0x60, 0xF7});
  t[1].meta(0, 0x03, "Piano");
  t[1].event(0, {0xC0, 0x00});
  for (uint32_t b = 0; b < 4; ++b) {
    t[1].chord(b * bar, 2 * q, 0, {48, 52, 55, 60, 64, 67},
               uint8_t(70 + b * 8));  // six notes at once
    for (uint32_t k = 0; k < 8; ++k)
      t[1].note(b * bar + 2 * q + k * (q / 4), q / 4, 0, uint8_t(72 + k), 80);
  }
  t[1].pedal(0, 2 * bar - 5, 0);
  t[1].pedal(2 * bar, 4 * bar, 0);
  t[2].meta(0, 0x03, "Strings");
  t[2].event(0, {0xFF, 0x20, 0x01, 0x01});  // channel prefix: channel 2
  t[2].event(0, {0xC1, 48});
  for (uint32_t b = 0; b < 4; ++b) {
    t[2].note(b * bar, bar - 10, 1, uint8_t(55 + b * 2), 64);
    for (uint32_t k = 0; k < 4; ++k) {
      const uint16_t bend = uint16_t(8192 + (k % 2 ? 600 : -600));
      t[2].event(b * bar + k * q + q / 2, {0xE1, uint8_t(bend & 0x7F), uint8_t(bend >> 7)});
    }
    t[2].event((b + 1) * bar - 20, {0xE1, 0x00, 0x40});
  }
  t[3].meta(0, 0x03, "Drums");
  for (uint32_t b = 0; b < 4; ++b)
    for (uint32_t k = 0; k < 8; ++k) {
      t[3].note(b * bar + k * (q / 2), 20, 9, 42, 70);  // closed hi-hat
      if (k % 4 == 0) t[3].note(b * bar + k * (q / 2), 20, 9, 36, 100);
      if (k % 4 == 2) t[3].note(b * bar + k * (q / 2), 20, 9, 38, 90);
    }
  t[3].meta(4 * bar, 0x06, "End");
  return assemble(1, q, t);
}

}  // namespace

std::vector<DemoFile> midiFiles() {
  return {{"nocturne.mid", nocturne()}, {"valse.mid", valse()}, {"toccata.mid", toccata()}};
}

std::vector<uint8_t> manyTrackMidi(unsigned tracks, unsigned events) {
  tracks = std::clamp(tracks, 1u, 256u);
  std::vector<TrackBuilder> t(tracks);
  // The same events whatever the track count: pairs of note-on and
  // note-off, four to a chord, event i going to track i modulo the count.
  for (unsigned i = 0; i < events / 2; ++i) {
    const uint32_t tick = (i / 4) * 60;
    const uint8_t ch = uint8_t(i % 16), key = uint8_t(36 + (i * 7) % 60);
    t[i % tracks].event(tick, {uint8_t(0x90 | ch), key, uint8_t(40 + i % 80)});
    t[i % tracks].event(tick + 50, {uint8_t(0x80 | ch), key, 0x40});
  }
  return assemble(1, 480, t);
}

}  // namespace demo
