// E-SEQ demo songs, assembled record by record the way Encodora lays a song
// out: start mark, lead-in, events and waits, tail, end mark, and a header
// whose computed fields agree with the stream.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "demo_songs.h"
#include "eseq.h"

namespace demo {

namespace {

class SongBuilder {
 public:
  SongBuilder(std::string_view name, uint8_t tempoCode, uint8_t songType, std::string_view line1,
              std::string_view line2)
      : header_(eseq::newSongHeader()) {
    eseq::EseqHeader h(header_.data());
    std::memcpy(h.fileName().data(), name.data(), std::min<size_t>(name.size(), 8));
    h.setTempoCode(tempoCode);
    h.setSongType(songType);
    std::memcpy(h.titleLine1().data(), line1.data(), std::min<size_t>(line1.size(), 16));
    std::memcpy(h.titleLine2().data(), line2.data(), std::min<size_t>(line2.size(), 16));
    put({eseq::kStartMark, 0x00});
  }

  // push_back rather than insert: GCC 12 at -O3 warns falsely on insert here.
  void put(std::initializer_list<uint8_t> b) {
    for (uint8_t x : b) stream_.push_back(x);
  }
  // A wait record (or records) between events; counted into songTicks.
  void wait(uint32_t ticks) {
    for (uint8_t x : eseq::encodeWait(ticks)) stream_.push_back(x);
    ticks_ += ticks;
  }
  void noteOn(uint8_t ch, uint8_t key, uint8_t vel) { put({uint8_t(0x90 | ch), key, vel}); }
  void noteOff(uint8_t ch, uint8_t key) { noteOn(ch, key, 0); }
  void pedal(bool down) { put({0xB0, 0x40, uint8_t(down ? 0x7F : 0x00)}); }
  size_t streamSize() const { return stream_.size(); }

  std::vector<uint8_t> finish() {
    put({eseq::kEndMark});
    std::vector<uint8_t> file(header_.size() + stream_.size());
    std::memcpy(file.data(), header_.data(), header_.size());
    std::memcpy(file.data() + header_.size(), stream_.data(), stream_.size());
    eseq::EseqHeader h(file.data());
    const auto length = uint32_t(file.size());
    h.setFileLength(length);
    h.setEventLength(length - uint32_t(eseq::kHeaderSize));
    h.setSongTicks(ticks_);
    h.setTailOffset(eseq::tailOffsetFor(length));
    return file;
  }

 private:
  std::array<uint8_t, eseq::kHeaderSize> header_;
  std::vector<uint8_t> stream_;
  uint32_t ticks_ = 0;
};

constexpr uint32_t kQuarter = 384;
constexpr uint32_t kLeadIn = 748;  // about one second at 117 BPM
constexpr uint32_t kTail = 1498;   // what Encodora writes

// One bar of 3/4: a bass note on beat one, the chord on beats two and three.
void waltzBar(SongBuilder& s, uint8_t bass, const uint8_t* chord, uint8_t vel) {
  s.noteOn(0, bass, vel);
  s.wait(kQuarter);
  s.noteOff(0, bass);
  for (int beat = 1; beat < 3; ++beat) {
    for (int i = 0; i < 3; ++i) s.noteOn(0, chord[i], uint8_t(vel - 16));
    s.wait(kQuarter);
    for (int i = 0; i < 3; ++i) s.noteOff(0, chord[i]);
  }
}

// WALTZ.FIL: eight bars at 117 BPM with pedal, a slower ending set by a
// TempoRatio, and a system exclusive message cut by a wait.
std::vector<uint8_t> waltz() {
  SongBuilder s("WALTZ", 0x58, eseq::Solo, "Demo Waltz", "In C Major");
  s.wait(kLeadIn);
  s.put({0xC0, 0x00});  // acoustic grand piano
  const uint8_t c[3] = {0x3C, 0x40, 0x43}, g7[3] = {0x3B, 0x3E, 0x41}, f[3] = {0x3C, 0x41, 0x45};
  const struct {
    uint8_t bass;
    const uint8_t* chord;
  } bars[] = {
      {0x30, c}, {0x2B, g7}, {0x30, c}, {0x35, f}, {0x30, c}, {0x2B, g7}, {0x2B, g7}, {0x30, c},
  };
  uint8_t vel = 0x50;
  int n = 0;
  for (const auto& b : bars) {
    if (n == 6) s.put({0xFB, 0x04, 0x07});  // ratio 900: the last two bars slower
    if (n % 2 == 0) {                       // pedal changed every two bars
      if (n > 0) s.pedal(false);
      s.pedal(true);
    }
    waltzBar(s, b.bass, b.chord, vel);
    vel = uint8_t(vel == 0x50 ? 0x48 : 0x50);
    ++n;
  }
  s.pedal(false);
  // A vendor message split by a wait of 48 ticks, as a MIDI file's
  // continuation packets arrive.
  s.put({0xF0, 0x43, 0x10, 0x4C});
  s.wait(48);
  s.put({0x00, 0x00, 0x7E, 0x00, 0xF7});
  s.wait(kTail);
  return s.finish();
}

// ETUDE.FIL: two hands on two channels (an L-R split song) at 96 BPM, with
// a channel prefix, an accompaniment in running broken chords and a
// melody whose notes end with note-offs.
std::vector<uint8_t> etude() {
  SongBuilder s("ETUDE", 96 - 29, eseq::LRSplit, "Etude for", "Two Hands");
  s.wait(kLeadIn);
  s.put({0xFF, 0x00});
  s.put({0xC0, 0x00, 0xC1, 0x00});
  const uint8_t melody[] = {0x48, 0x47, 0x48, 0x4A, 0x4C, 0x4A, 0x48, 0x47};
  const uint8_t broken[] = {0x30, 0x37, 0x34, 0x37};
  for (int bar = 0; bar < 8; ++bar) {
    const uint8_t m = melody[bar];
    s.noteOn(1, m, uint8_t(0x58 + (bar % 3) * 4));
    for (int i = 0; i < 4; ++i) {
      const uint8_t k = uint8_t(broken[i] + (bar % 2 ? 5 : 0));
      s.noteOn(0, k, 0x38);
      s.wait(kQuarter / 2);
      s.put({0x80, k, 0x40});
      if (i == 3) s.put({0x81, m, 0x40});
    }
  }
  s.wait(kTail);
  return s.finish();
}

}  // namespace

std::vector<DemoFile> eseqSongs() { return {{"WALTZ.FIL", waltz()}, {"ETUDE.FIL", etude()}}; }

std::vector<uint8_t> largeEseqSong(size_t size) {
  SongBuilder s("LARGE", 0x58, eseq::Solo, "Benchmark song", "");
  s.wait(kLeadIn);
  const uint8_t chords[4][3] = {
      {0x3C, 0x40, 0x43}, {0x3B, 0x3E, 0x43}, {0x39, 0x3C, 0x40}, {0x3C, 0x41, 0x45}};
  uint32_t bar = 0;
  while (s.streamSize() + eseq::kHeaderSize < size) {
    const auto& chord = chords[bar % 4];
    if (bar % 4 == 0) s.pedal(true);
    for (int beat = 0; beat < 3; ++beat) {
      for (uint8_t k : chord) s.noteOn(0, uint8_t(k + beat % 2 * 12), uint8_t(0x30 + bar % 0x40));
      s.wait(beat == 2 ? 100 : kQuarter);
      for (uint8_t k : chord) s.noteOff(0, uint8_t(k + beat % 2 * 12));
    }
    if (bar % 4 == 3) s.pedal(false);
    if (bar % 64 == 63) {
      s.put({0xFB, uint8_t(bar & 0x7F), 0x07});
      s.put({0xF0, 0x43, 0x10});
      s.wait(12);
      s.put({0x4C, 0x00, 0xF7});
    }
    s.wait(kQuarter - 100);
    ++bar;
  }
  s.wait(kTail);
  return s.finish();
}

}  // namespace demo
