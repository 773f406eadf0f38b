/*
 * Exercises the merging reader on images assembled with the chunk helpers: the header checks and
 * their order, chunks and events that would run past their data, status and running-status rules,
 * payload spans, and the tie rule of the track merge. Most cases are tables run through readAll,
 * which opens an image and drains it. Since Ok and End share one value, a fully read file shows as
 * End, and any failure from openMidi or nextEvent comes back as itself. Seen reduces each event to
 * four fields, so a whole merged sequence compares in one EXPECT_EQ.
 */
#include "smf_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "smf_chunks.h"

using smf::ReadResult;

namespace {

using Bytes = std::vector<uint8_t>;

// One merged event, reduced to what the tests compare.
struct Seen {
  uint32_t time;
  uint16_t track;
  uint8_t status;
  // The first data byte of a channel message, the meta type of an FF event, and 0 for F0 and F7,
  // whose payloads are not compared here.
  uint8_t d0;
  bool operator==(const Seen&) const = default;
};

// Opens and reads the whole file; the events seen and how it ended.
ReadResult readAll(const Bytes& image, std::vector<Seen>* seen = nullptr) {
  smf::MidiFile f;
  ReadResult r = smf::openMidi(image, f);
  // Ok equals End, so a refused file returns its refusal here while an opened one goes on to the
  // events.
  if (r != ReadResult::Ok) return r;
  smf::MidiEvent ev;
  // The guard turns a reader that never reaches End into a failed check instead of a hang; the
  // largest image here yields 256 × 3 = 768 events, far below the limit.
  for (int guard = 0; guard < 1000000; ++guard) {
    r = smf::nextEvent(f, ev);
    if (r != ReadResult::Event) return r;
    // For example, 90 3C 64 gives 0x3C, and FF 2F 00 gives 0x2F.
    uint8_t d0 = ev.dataCount ? ev.data[0] : (ev.status == 0xFF ? ev.metaType : 0);
    if (seen) seen->push_back({ev.time, ev.track, ev.status, d0});
  }
  ADD_FAILURE() << "reader did not end";
  return r;
}

// Joins byte vectors in order, for images holding bytes that the chunk helpers do not build, such
// as foreign magic or cut-short headers.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// clang-format off
const Bytes kEot = {0x00, 0xFF, 0x2F, 0x00};          // delta 0, End of Track
// The sole track of many images below: three events at ticks 0, 96 and 96, so a file that openMidi
// accepts reads on to End.
const Bytes kNoteTrack = {0x00, 0x90, 0x3C, 0x64,      // 0: note-on C4
                          0x60, 0x80, 0x3C, 0x40,      // 96: note-off
                          0x00, 0xFF, 0x2F, 0x00};     // End of Track
// clang-format on

}  // namespace

// Event gives nullptr; End shares its branch in messageFor and gives nullptr too.
TEST(SmfMessages, Texts) {
  EXPECT_STREQ(smf::messageFor(ReadResult::NotMidi), "Not a recognized MIDI file format");
  EXPECT_STREQ(smf::messageFor(ReadResult::NotFormat01), "Not MIDI Format 0 or 1");
  EXPECT_STREQ(smf::messageFor(ReadResult::TooManyTracks), "Too many tracks");
  EXPECT_STREQ(smf::messageFor(ReadResult::Smpte), "SMPTE time format not supported");
  EXPECT_STREQ(smf::messageFor(ReadResult::Unrecognized), "Unrecognized statement in MIDI file");
  EXPECT_STREQ(smf::messageFor(ReadResult::Corrupt), "MIDI file is corrupt");
  EXPECT_EQ(smf::messageFor(ReadResult::Event), nullptr);
}

// Variable-length quantities of every length, with the bits above 32
// falling away; one that runs off the data fails the reader.
TEST(SmfVarLen, Table) {
  // The input, whether the reader stays unfailed, the value returned (0 whenever the data ends
  // inside the quantity), and how many bytes a success consumes.
  struct Case {
    Bytes bytes;
    bool ok;
    uint32_t value;
    size_t used;
  };
  // 7F 55 stops after its first byte and leaves 55 unread; 8F FF FF FF 7F carries exactly 32 bits,
  // 0x0F in the top group and four full groups of 7 below it.
  const Case cases[] = {
      {{0x00}, true, 0, 1},
      {{0x7F, 0x55}, true, 0x7F, 1},
      {{0x81, 0x00}, true, 0x80, 2},
      {{0xFF, 0xFF, 0xFF, 0x7F}, true, 0x0FFFFFFF, 4},
      {{0x8F, 0xFF, 0xFF, 0xFF, 0x7F}, true, 0xFFFFFFFF, 5},
      {{0x81, 0x80, 0x80, 0x80, 0x80, 0x01}, true, 1, 6},  // 2^35 + 1: 2^35 falls away
      {{}, false, 0, 0},
      {{0x81}, false, 0, 1},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false, 0, 5},
  };
  for (const auto& c : cases) {
    bytes::ByteReader in(c.bytes);
    const uint32_t v = smf::readVarLen(in);
    EXPECT_EQ(!in.failed(), c.ok) << c.bytes.size();
    EXPECT_EQ(v, c.value) << c.bytes.size();
    if (c.ok) {
      EXPECT_EQ(in.position(), c.used);
    }
  }
}

// Each header fault, and that the earlier check wins when several apply.
TEST(SmfOpen, HeaderChecksInOrder) {
  // A well-formed one-track file apart from the three header fields, so only the header checks can
  // refuse it.
  auto header = [](uint16_t format, uint16_t tracks, uint16_t division) {
    return cat({smf::headerChunk(format, tracks, division), smf::trackChunk(kNoteTrack)});
  };
  struct Case {
    const char* what;
    Bytes image;
    ReadResult want;
  };
  // Where several faults are set, readMidiHeader tests format, then track count, then bit 15 of
  // the division, so the first in that order is reported. A length cut short fails inside u32BE
  // and counts as NotMidi, while a full length with cut fields counts as Corrupt; memcmp makes the
  // magic case-sensitive.
  const Case cases[] = {
      {"empty", {}, ReadResult::NotMidi},
      {"RIFF", cat({{'R', 'I', 'F', 'F'}, header(0, 1, 96)}), ReadResult::NotMidi},
      {"MThd without its length", {'M', 'T', 'h', 'd', 0, 0, 0}, ReadResult::NotMidi},
      {"MThd in lower case",
       {'m', 't', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96},
       ReadResult::NotMidi},
      {"format 2", header(2, 1, 96), ReadResult::NotFormat01},
      {"format 2 beats 257 tracks and SMPTE", header(2, 257, 0xE728), ReadResult::NotFormat01},
      {"257 tracks", header(1, 257, 96), ReadResult::TooManyTracks},
      {"257 tracks beats SMPTE", header(1, 257, 0xE728), ReadResult::TooManyTracks},
      {"SMPTE 25 fps", header(0, 1, 0xE728), ReadResult::Smpte},
      {"division 0x8000", header(0, 1, 0x8000), ReadResult::Smpte},
      // Refused before any track is looked at: no track chunk follows at all.
      {"SMPTE without tracks", smf::headerChunk(0, 1, 0x8000), ReadResult::Smpte},
      {"header cut short", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0}, ReadResult::Corrupt},
      {"track count 0", smf::headerChunk(0, 0, 96), ReadResult::Corrupt},
      {"division 0 is read", header(0, 1, 0), ReadResult::End},
      {"format 0 with two tracks",
       cat({smf::headerChunk(0, 2, 96), smf::trackChunk(kNoteTrack), smf::trackChunk(kEot)}),
       ReadResult::End},
      {"format 1 with one track", header(1, 1, 96), ReadResult::End},
  };
  for (const auto& c : cases) EXPECT_EQ(readAll(c.image), c.want) << c.what;
}

TEST(SmfOpen, LongerHeaderIsPassedOver) {
  // MThd, length 8: format 0, 1 track, division 96, two extra bytes.
  Bytes image = cat({{'M', 'T', 'h', 'd', 0, 0, 0, 8, 0, 0, 0, 1, 0, 96, 0xAA, 0xBB},
                     smf::trackChunk(kNoteTrack)});
  smf::MidiFile f;
  // The header's length is 8: readMidiHeader seeks to the fields' start plus 8, so 0xAA and 0xBB
  // are passed over and the MTrk chunk is found right after.
  ASSERT_EQ(smf::openMidi(image, f), ReadResult::Ok);
  EXPECT_EQ(f.division, 96);
  std::vector<Seen> seen;
  // The End of Track carries delta 0, so it shares tick 96 with the note-off.
  EXPECT_EQ(readAll(image, &seen), ReadResult::End);
  // clang-format off
  EXPECT_EQ(seen, (std::vector<Seen>{{0, 0, 0x90, 0x3C}, {96, 0, 0x80, 0x3C}, {96, 0, 0xFF, 0x2F}}));
  // clang-format on
}

// Chunks and tracks that would take the reader past the data.
TEST(SmfOpen, BrokenChunks) {
  Bytes good = smf::trackChunk(kNoteTrack);
  Bytes longLength = good;
  // Byte 7 is the lowest byte of the big-endian length that trackChunk writes.
  longLength[7] += 1;  // declares one byte more than the image has
  // A chunk type other than MTrk where a track is expected makes readTrackChunk return NotMidi,
  // even after a good track.
  Bytes unknown = {'X', 'Y', 'Z', 'W', 0, 0, 0, 2, 0x12, 0x34};
  struct Case {
    const char* what;
    Bytes image;
    ReadResult want;
  };
  // clang-format off
  const Case cases[] = {
      {"unknown chunk between tracks", cat({smf::headerChunk(1, 2, 96), good, unknown, good}), ReadResult::NotMidi},
      {"second track missing", cat({smf::headerChunk(1, 2, 96), good}), ReadResult::Corrupt},
      {"chunk header cut short", cat({smf::headerChunk(1, 2, 96), good, {'M', 'T', 'r'}}), ReadResult::Corrupt},
      {"chunk longer than the image", cat({smf::headerChunk(0, 1, 96), longLength}), ReadResult::Corrupt},
      {"header length past the end", {'M', 'T', 'h', 'd', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 0, 96}, ReadResult::Corrupt},
      {"empty track chunk", cat({smf::headerChunk(0, 1, 96), smf::trackChunk({})}), ReadResult::Corrupt},
      // 00 90 3C 64, then nothing: no End of Track before the chunk ends.
      {"track without End of Track", cat({smf::headerChunk(0, 1, 96), smf::trackChunk({0x00, 0x90, 0x3C, 0x64})}), ReadResult::Corrupt},
      // The first delta-time never ends inside its chunk; the next chunk's bytes are not borrowed.
      {"delta-time runs off the chunk", cat({smf::headerChunk(1, 2, 96), smf::trackChunk({0x81, 0x82}), good}), ReadResult::Corrupt},
      {"delta-time runs off mid-track", cat({smf::headerChunk(0, 1, 96), smf::trackChunk({0x00, 0xC0, 0x05, 0xFF, 0xFF})}), ReadResult::Corrupt},
      {"note cut by the chunk end", cat({smf::headerChunk(0, 1, 96), smf::trackChunk({0x00, 0x90, 0x3C})}), ReadResult::Corrupt},
      // F0, length 0x10 with 2 bytes left.
      {"sysex longer than its chunk", cat({smf::headerChunk(0, 1, 96), smf::trackChunk({0x00, 0xF0, 0x10, 0x7E, 0xF7})}), ReadResult::Corrupt},
      {"sysex length runs off", cat({smf::headerChunk(0, 1, 96), smf::trackChunk({0x00, 0xF0, 0xFF, 0xFF})}), ReadResult::Corrupt},
      {"meta type missing", cat({smf::headerChunk(0, 1, 96), smf::trackChunk({0x00, 0xFF})}), ReadResult::Corrupt},
      {"meta longer than its chunk", cat({smf::headerChunk(0, 1, 96), smf::trackChunk({0x00, 0xFF, 0x01, 0x05, 'a'})}), ReadResult::Corrupt},
      {"Set Tempo cut short", cat({smf::headerChunk(0, 1, 96), smf::trackChunk({0x00, 0xFF, 0x51, 0x03, 0x07})}), ReadResult::Corrupt},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(readAll(c.image), c.want) << c.what;
}

TEST(SmfEvents, StatusFaults) {
  // F1, F8 and FE set bit 7 but match none of nextEvent's branches, so they give Unrecognized; so
  // does a data byte with no running status, including one after a meta or sysex event, since
  // readMeta and readSysEx clear lastStatus. A byte of 0x80 or more where data is due gives
  // Corrupt: readChannelData takes the bytes after the status as data whatever their value, so C5
  // after C0 is a bad program number, not a new status.
  struct Case {
    const char* what;
    Bytes body;
    ReadResult want;
  };
  // clang-format off
  const Case cases[] = {
      {"data byte first", {0x00, 0x3C, 0x64, 0x00, 0xFF, 0x2F, 0x00}, ReadResult::Unrecognized},
      {"F1 status", {0x00, 0xF1, 0x00, 0x00, 0xFF, 0x2F, 0x00}, ReadResult::Unrecognized},
      {"F8 status", {0x00, 0xF8, 0x00, 0xFF, 0x2F, 0x00}, ReadResult::Unrecognized},
      {"FE status", {0x00, 0xFE, 0x00, 0xFF, 0x2F, 0x00}, ReadResult::Unrecognized},
      // After a meta event there is no running status.
      {"running status after meta", {0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x01, 0x01, 'x', 0x00, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}, ReadResult::Unrecognized},
      {"running status after sysex", {0x00, 0x90, 0x3C, 0x64, 0x00, 0xF0, 0x01, 0xF7, 0x00, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}, ReadResult::Unrecognized},
      {"second data byte 0x80", {0x00, 0x90, 0x3C, 0x80, 0x00, 0xFF, 0x2F, 0x00}, ReadResult::Corrupt},
      {"program 0xC5", {0x00, 0xC0, 0xC5, 0x00, 0xFF, 0x2F, 0x00}, ReadResult::Corrupt},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(readAll(smf::midiFile(0, 96, {c.body})), c.want) << c.what;
}

TEST(SmfEvents, RunningStatusAndPayloads) {
  // clang-format off
  Bytes body = {
      0x00, 0xFF, 0x03, 0x04, 'S', 'o', 'n', 'g',  // 0: track name
      0x00, 0xFF, 0x51, 0x05, 0x07, 0xA1, 0x20, 0xEE, 0xEE,  // Set Tempo, length 5: 500,000
      0x00, 0x90, 0x3C, 0x64,                      // 0: note-on
      0x10, 0x40, 0x50,                            // 16: running status, note-on E4
      0x10, 0xC1, 0x05,                            // 32: program change
      0x00, 0x06,                                  // 32: running status, program 6
      0x81, 0x00, 0xF0, 0x03, 0x7E, 0x01, 0xF7,   // 160: sysex
      0x00, 0xF7, 0x02, 0xF8, 0xFA,                // 160: escape
      0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x2F, 0x00,  // five-byte delta 0xFFFFFFFF, the top bits dropped
  };
  // clang-format on
  Bytes image = smf::midiFile(0, 96, {body});
  // Set Tempo with length 5: the tempo is 07 A1 20, and the two EE bytes belong to the event, not
  // to the next delta-time.
  smf::MidiFile f;
  ASSERT_EQ(smf::openMidi(image, f), ReadResult::Ok);
  smf::MidiEvent ev;
  ASSERT_EQ(smf::nextEvent(f, ev), ReadResult::Event);
  EXPECT_EQ(ev.status, 0xFF);
  EXPECT_EQ(ev.metaType, 0x03);
  EXPECT_EQ(std::string(ev.bytes.begin(), ev.bytes.end()), "Song");
  ASSERT_EQ(smf::nextEvent(f, ev), ReadResult::Event);
  EXPECT_EQ(ev.metaType, 0x51);
  EXPECT_EQ(ev.tempo, 500000u);
  EXPECT_EQ(ev.bytes.size(), 5u);  // the whole declared length is passed over
  ASSERT_EQ(smf::nextEvent(f, ev), ReadResult::Event);
  EXPECT_EQ(ev.status, 0x90);
  // Running status: 40 50 are data for the stored 0x90, at 0 plus delta 0x10.
  ASSERT_EQ(smf::nextEvent(f, ev), ReadResult::Event);
  EXPECT_EQ(ev.time, 16u);
  EXPECT_EQ(ev.status, 0x90);
  EXPECT_EQ(ev.dataCount, 2);
  EXPECT_EQ(ev.data[0], 0x40);
  EXPECT_EQ(ev.data[1], 0x50);
  ASSERT_EQ(smf::nextEvent(f, ev), ReadResult::Event);
  EXPECT_EQ(ev.status, 0xC1);
  EXPECT_EQ(ev.dataCount, 1);
  // C1 takes one data byte, so 00 06 is a delta of 0 followed by a running program change.
  ASSERT_EQ(smf::nextEvent(f, ev), ReadResult::Event);
  EXPECT_EQ(ev.time, 32u);
  EXPECT_EQ(ev.status, 0xC1);
  EXPECT_EQ(ev.data[0], 0x06);
  // Delta 81 00 is 128, so the sysex stands at 32 + 128 = 160; its bytes run up to and include the
  // closing F7.
  ASSERT_EQ(smf::nextEvent(f, ev), ReadResult::Event);
  EXPECT_EQ(ev.time, 160u);
  EXPECT_EQ(ev.status, 0xF0);
  EXPECT_EQ(ev.bytes.size(), 3u);
  EXPECT_EQ(ev.bytes.back(), 0xF7);
  // An F7 escape is read like F0: length 2 and the bytes F8 FA, which are payload, not status
  // bytes.
  ASSERT_EQ(smf::nextEvent(f, ev), ReadResult::Event);
  EXPECT_EQ(ev.status, 0xF7);
  EXPECT_EQ(ev.bytes.size(), 2u);
  ASSERT_EQ(smf::nextEvent(f, ev), ReadResult::Event);
  // The five-byte delta keeps only its low 32 bits, 0xFFFFFFFF, and the addition wraps, leaving
  // 159.
  EXPECT_EQ(ev.metaType, 0x2F);
  EXPECT_EQ(ev.time, 160u + 0xFFFFFFFFu);  // modulo 2^32
  EXPECT_EQ(smf::nextEvent(f, ev), ReadResult::End);
}

TEST(SmfMerge, TiesGoToTheEarlierTrack) {
  // Track 0: 0 note-on, 10 note-off.  Track 1: 0 program, 0 note-on, 10 note-on.
  Bytes t0 = {0x00, 0x90, 0x3C, 0x64, 0x0A, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00};
  // clang-format off
  Bytes t1 = {0x00, 0xC1, 0x01, 0x00, 0x91, 0x40, 0x64, 0x0A, 0x91, 0x43, 0x64, 0x00, 0xFF, 0x2F, 0x00};
  // clang-format on
  std::vector<Seen> seen;
  // Both tracks have events at 0 and 10, and the key holds the track index in its low bits, so at
  // each equal time every event of track 0, its End of Track included, comes before track 1's.
  ASSERT_EQ(readAll(smf::midiFile(1, 96, {t0, t1}), &seen), ReadResult::End);
  // clang-format off
  const std::vector<Seen> want = {
      {0, 0, 0x90, 0x3C}, {0, 1, 0xC1, 0x01}, {0, 1, 0x91, 0x40},
      {10, 0, 0x80, 0x3C}, {10, 0, 0xFF, 0x2F}, {10, 1, 0x91, 0x43}, {10, 1, 0xFF, 0x2F},
  };
  // clang-format on
  EXPECT_EQ(seen, want);
}

// The tree merge against a plain scan of every track, on many track counts
// and times that collide often.
TEST(SmfMerge, MatchesAScanOfAllTracks) {
  // Counts of 1, 16 and 256 fill every leaf of the tree; 2 and 3, 17 and 200 leave some leaves
  // empty, and 256 is the limit.
  for (unsigned tracks : {1u, 2u, 3u, 16u, 17u, 200u, 256u}) {
    std::vector<Bytes> bodies(tracks);
    std::vector<std::vector<Seen>> perTrack(tracks);
    uint32_t seed = 12345 + tracks;
    for (unsigned t = 0; t < tracks; ++t) {
      uint32_t time = 0;
      for (int k = 0; k < 20; ++k) {
        // A linear congruential step seeded from the track count, so each run builds the same
        // data.
        seed = seed * 1103515245 + 12345;
        uint8_t delta = uint8_t((seed >> 16) % 4);  // many equal times
        time += delta;
        // Notes reach at most 19 + 63 = 82, below 0x80, so every data byte is valid.
        uint8_t note = uint8_t(k + t % 64);
        // Every event carries its own status byte, so running status plays no part here.
        bodies[t].insert(bodies[t].end(), {delta, 0x90, note, 0x40});
        perTrack[t].push_back({time, uint16_t(t), 0x90, note});
      }
      bodies[t].insert(bodies[t].end(), {0x00, 0xFF, 0x2F, 0x00});
      perTrack[t].push_back({time, uint16_t(t), 0xFF, 0x2F});
    }
    Bytes image = smf::headerChunk(1, uint16_t(tracks), 96);
    for (const auto& b : bodies) {
      auto c = smf::trackChunk(b);
      image.insert(image.end(), c.begin(), c.end());
    }
    // Reference: repeatedly take the first track holding the smallest time.
    std::vector<Seen> want;
    std::vector<size_t> at(tracks, 0);
    // Strict < keeps the lowest track index on equal times, the same order the tree's key gives.
    for (;;) {
      int best = -1;
      for (unsigned t = 0; t < tracks; ++t)
        if (at[t] < perTrack[t].size() &&
            (best < 0 || perTrack[t][at[t]].time < perTrack[best][at[best]].time))
          best = int(t);
      if (best < 0) break;
      want.push_back(perTrack[best][at[best]++]);
    }
    std::vector<Seen> seen;
    ASSERT_EQ(readAll(image, &seen), ReadResult::End) << tracks;
    EXPECT_EQ(seen, want) << tracks << " tracks";
  }
}

TEST(SmfOpen, TrackLimit) {
  auto withTracks = [](unsigned n) {
    Bytes image = smf::headerChunk(1, uint16_t(n), 96);
    for (unsigned i = 0; i < n; ++i) {
      auto c = smf::trackChunk(kNoteTrack);
      image.insert(image.end(), c.begin(), c.end());
    }
    return image;
  };
  std::vector<Seen> seen;
  // Each track ends at tick 96, and ties go to the lower index, so the last event read is track
  // 255's End of Track.
  EXPECT_EQ(readAll(withTracks(256), &seen), ReadResult::End);
  EXPECT_EQ(seen.size(), 256u * 3);
  EXPECT_EQ(seen.back(), (Seen{96, 255, 0xFF, 0x2F}));
  // 257 is refused by readMidiHeader before any track chunk is looked at.
  EXPECT_EQ(readAll(withTracks(257)), ReadResult::TooManyTracks);
}
