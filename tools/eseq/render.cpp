/*
 * Renders a play schedule to a 16-bit PCM WAV file with FluidSynth. renderWav checks the length
 * and the sound font, starts a synthesizer, and writes the header with the data size known in
 * advance. A decodora::Player then drives SynthRender as both clock and output: each message goes
 * to the synthesizer, and each wait makes the sound up to that time and appends it in blocks.
 * finish makes the sound up to the song's frame count.
 */
#include "render.h"

#include <fluidsynth.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "bytes.h"

namespace render {

namespace {

// Frames made per call to the synthesizer and sent to the file at a time.
constexpr size_t kBlockFrames = 16384;
// The RIFF size field holds the data bytes plus the header less 8 in 32 bits; this is the most
// whole frames whose bytes keep that field from overflowing.
constexpr uint64_t kMaxFrames = (0xFFFFFFFFull - (kWavHeaderSize - 8)) / kFrameBytes;

// One deleter type with an overload for each FluidSynth object, so both unique_ptrs share it.
struct SynthDeleter {
  void operator()(fluid_synth_t* s) const { delete_fluid_synth(s); }
  void operator()(fluid_settings_t* s) const { delete_fluid_settings(s); }
};

// The messages go straight to the synthesizer; the clock makes the sound
// up to each message's time and appends it to the file.
class SynthRender final : public decodora::PlayClock, public decodora::PlayOutput {
 public:
  SynthRender(fluid_synth_t* synth, files::OutputFile& out) : synth_(synth), out_(out) {
    buffer_.resize(kBlockFrames * kChannels);
  }

  uint64_t nowUs() override { return nowUs_; }
  void waitUntil(uint64_t deadlineUs) override {
    if (deadlineUs > nowUs_) nowUs_ = deadlineUs;
    makeUntil(frameAt(nowUs_));
  }

  void send(std::span<const uint8_t> m) override {
    if (m.empty()) return;
    // A status below 0x80 is taken as a later packet of a split System Exclusive message. Other
    // system statuses, F1 to FF, fall to the default and are dropped.
    if (m[0] == 0xF0 || m[0] < 0x80) {
      takeSysEx(m);
      return;
    }
    const int ch = m[0] & 0x0F;
    const int a = m.size() > 1 ? m[1] : 0, b = m.size() > 2 ? m[2] : 0;
    switch (m[0] & 0xF0) {
      case 0x80:
        fluid_synth_noteoff(synth_, ch, a);
        break;
      case 0x90:
        fluid_synth_noteon(synth_, ch, a, b);
        break;
      case 0xA0:
        fluid_synth_key_pressure(synth_, ch, a, b);
        break;
      case 0xB0:
        fluid_synth_cc(synth_, ch, a, b);
        break;
      case 0xC0:
        fluid_synth_program_change(synth_, ch, a);
        break;
      case 0xD0:
        fluid_synth_channel_pressure(synth_, ch, a);
        break;
      case 0xE0:
        // Data bytes are 7 bits each, LSB first: a=0, b=0x40 gives 8192, the centre.
        fluid_synth_pitch_bend(synth_, ch, a | b << 7);
        break;
      default:
        break;
    }
  }

  // The frames up to `frame`, then the rest of the block out.
  bool finish(uint64_t frame) {
    makeUntil(frame);
    flush();
    return !failed_;
  }

 private:
  // A message cut into packets is handed to the synthesizer whole, without
  // its F0 and F7.
  // Other tracks' messages may come between the packets; a packet with
  // no message begun is dropped.
  void takeSysEx(std::span<const uint8_t> m) {
    // F0 41 10 then 42 F7 collects 41 10 42 and sends it once the F7 arrives; a new F0 drops any
    // message not yet finished.
    if (m[0] == 0xF0) {
      sysEx_.assign(m.begin() + 1, m.end());
      inSysEx_ = true;
    } else if (inSysEx_) {
      sysEx_.insert(sysEx_.end(), m.begin(), m.end());
    }
    if (!inSysEx_ || sysEx_.empty() || sysEx_.back() != 0xF7) return;
    sysEx_.pop_back();
    if (!sysEx_.empty())
      fluid_synth_sysex(synth_, reinterpret_cast<const char*>(sysEx_.data()), int(sysEx_.size()),
                        nullptr, nullptr, nullptr, 0);
    sysEx_.clear();
    inSysEx_ = false;
  }

  void makeUntil(uint64_t frame) {
    while (made_ < frame && !failed_) {
      const size_t room = kBlockFrames - filled_;
      // With 16000 frames in the block and 1000 wanted, 384 fill it and go out, and the next pass
      // makes the other 616.
      const size_t n = size_t(std::min<uint64_t>(room, frame - made_));
      int16_t* at = buffer_.data() + filled_ * kChannels;
      // Left and right are interleaved in the one buffer: offsets 0 and 1, each stepping by 2.
      fluid_synth_write_s16(synth_, int(n), at, 0, 2, at, 1, 2);
      filled_ += n;
      made_ += n;
      if (filled_ == kBlockFrames) flush();
    }
  }

  void flush() {
    if (filled_ == 0) return;
    // Little-endian samples, whatever the machine's order.
    std::vector<uint8_t>& bytes = bytes_;
    bytes.resize(filled_ * kFrameBytes);
    for (size_t i = 0; i < filled_ * kChannels; ++i)
      bytes::writeU16LE(bytes.data() + 2 * i, uint16_t(buffer_[i]));
    // After a failed append, the loop in makeUntil stops, so no more sound is made.
    if (!out_.append(bytes).ok()) failed_ = true;
    filled_ = 0;
  }

  fluid_synth_t* synth_;
  files::OutputFile& out_;
  std::vector<int16_t> buffer_;
  std::vector<uint8_t> bytes_;
  std::vector<uint8_t> sysEx_;
  uint64_t nowUs_ = 0;
  uint64_t made_ = 0;
  size_t filled_ = 0;
  bool inSysEx_ = false;
  bool failed_ = false;
};

std::array<uint8_t, kWavHeaderSize> wavHeader(uint32_t dataBytes) {
  std::array<uint8_t, kWavHeaderSize> h{};
  auto text = [&](size_t at, const char* s) {
    for (size_t i = 0; i < 4; ++i) h[at + i] = uint8_t(s[i]);
  };
  text(0, "RIFF");
  bytes::writeU32LE(&h[4], dataBytes + kWavHeaderSize - 8);
  text(8, "WAVE");
  text(12, "fmt ");
  bytes::writeU32LE(&h[16], 16);
  bytes::writeU16LE(&h[20], 1);  // PCM
  bytes::writeU16LE(&h[22], kChannels);
  bytes::writeU32LE(&h[24], kSampleRate);
  bytes::writeU32LE(&h[28], kSampleRate * kFrameBytes);
  bytes::writeU16LE(&h[32], kFrameBytes);
  bytes::writeU16LE(&h[34], 16);
  text(36, "data");
  bytes::writeU32LE(&h[40], dataBytes);
  return h;
}

void quiet(int, const char*, void*) {}

}  // namespace

bool fitsWav(uint64_t lengthUs) {
  // Longer than this, the frame count would overflow on its way.
  return lengthUs < (uint64_t(1) << 40) && songFrames(lengthUs) <= kMaxFrames;
}

std::string firstSoundFont(std::span<const char* const> candidates) {
  struct stat st;
  // The first candidate that is a regular file wins; none gives an empty string.
  for (const char* path : candidates)
    if (::stat(path, &st) == 0 && S_ISREG(st.st_mode)) return path;
  return {};
}

Result renderWav(const decodora::PlaySchedule& schedule, const std::string& soundFont,
                 files::OutputFile& out) {
  if (!fitsWav(schedule.lengthUs)) return {"The song is too long for a WAV file", {}};
  const uint64_t frames = songFrames(schedule.lengthUs);
  // FluidSynth's own messages would only repeat what the result says.
  for (int level = 0; level < LAST_LOG_LEVEL; ++level)
    fluid_set_log_function(level, quiet, nullptr);
  if (!fluid_is_soundfont(soundFont.c_str()))
    return {soundFont + ": Not a SoundFont (.sf2) file", {}};

  // settings is declared before synth, so the synthesizer made from them is deleted first.
  std::unique_ptr<fluid_settings_t, SynthDeleter> settings(new_fluid_settings());
  if (!settings) return {"FluidSynth could not be started", {}};
  fluid_settings_setnum(settings.get(), "synth.sample-rate", kSampleRate);
  fluid_settings_setint(settings.get(), "synth.threadsafe-api", 0);
  std::unique_ptr<fluid_synth_t, SynthDeleter> synth(new_fluid_synth(settings.get()));
  if (!synth) return {"FluidSynth could not be started", {}};
  if (fluid_synth_sfload(synth.get(), soundFont.c_str(), 1) == FLUID_FAILED)
    return {soundFont + ": FluidSynth could not load this sound font", {}};

  if (files::Status s = out.open(); !s.ok()) return {{}, s};
  // The data size is written before any sample, from the frame count the song's length gives;
  // finish makes the sound up to that count.
  if (files::Status s = out.append(wavHeader(uint32_t(frames * kFrameBytes))); !s.ok())
    return {{}, s};
  SynthRender render(synth.get(), out);
  decodora::Player player(schedule, render, render);
  player.run();
  render.finish(frames);
  return {{}, out.commit()};
}

}  // namespace render
