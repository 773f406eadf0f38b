// What every song that the encoder writes must satisfy: Decodora converts
// it, Flopdex scans and opens it for editing, Dynatune walks it, and the
// MIDI file Decodora makes of it holds the input's note-ons, in order, with
// their keys and velocities. Shared by the regression table and the fuzz
// target.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "convert.h"
#include "encode.h"
#include "eseq.h"
#include "smf_reader.h"
#include "songedit.h"
#include "stream.h"
#include "walk.h"

namespace readback {

// The note-ons of a MIDI image as status, key and velocity, in the merged
// order; false when the reader stops on a failure.
inline bool noteOns(std::span<const uint8_t> midi, std::vector<uint32_t>& out) {
  smf::MidiFile file;
  if (smf::failed(smf::openMidi(midi, file))) return false;
  smf::MidiEvent ev;
  smf::ReadResult r;
  while ((r = smf::nextEvent(file, ev)) == smf::ReadResult::Event)
    if ((ev.status & 0xF0) == 0x90) out.push_back(ev.status << 16 | ev.data[0] << 8 | ev.data[1]);
  return !smf::failed(r);
}

// Empty when the song encoded from `midi` reads back alike everywhere (or
// when the encoder refused the input); otherwise what went wrong.
inline std::string fault(std::span<const uint8_t> midi) {
  std::vector<uint8_t> song;
  if (!encodora::convertToVector(midi, "SONG.FIL", song).ok()) return {};

  std::vector<uint8_t> decoded;
  decodora::ConvertResult d = decodora::convertToVector(song, decoded);
  if (!d.ok()) return std::string("decode refuses it: ") + (d.message() ? d.message() : "?");

  std::vector<uint8_t> scanned = song;
  if (!flopdex::rescanSong(scanned)) return "Flopdex's scan refuses it";
  std::vector<uint8_t> edited = song;
  edited.resize(flopdex::songBufferSize(edited, song.size()), 0);
  if (!flopdex::openSongStream(edited)) return "Flopdex's song edit refuses it";

  char message[dynatune::kMessageSize] = "";
  dynatune::VelocityHistogram histogram{};
  if (!dynatune::walkSongLoad(song, message, histogram))
    return std::string("Dynatune's walk refuses it: ") + message;

  std::vector<uint32_t> in, out;
  if (!noteOns(midi, in)) return {};  // refused on the way: the encoder stopped too
  if (!noteOns(decoded, out)) return "the decoded MIDI file does not read";
  if (in != out) return "decoding loses or changes note-ons";
  uint32_t sounding = 0;
  for (uint32_t n : in) sounding += (n & 0xFF) != 0;
  if (histogram.total != sounding) return "Dynatune counts other note-ons";
  return {};
}

}  // namespace readback
