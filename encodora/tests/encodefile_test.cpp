// The batch's encode job over files in memory: names by the batch order,
// the answers to a name that stands on disk, and a name with nothing 8.3
// can hold.
#include "encodefile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo_songs.h"
#include "memory_files.h"

namespace {

using Bytes = std::vector<uint8_t>;
using encodora::Existing;

const encodora::Naming kNaming{"/", encodora::asciiUpperCase, encodora::decodeUtf8};

Bytes songFor(const Bytes& midi, const char* name) {
  Bytes out;
  EXPECT_TRUE(encodora::convertToVector(midi, name, out).ok());
  return out;
}

struct Disk {
  files::MemoryFiles mem;
  std::vector<Existing> answers;  // in the order the questions come
  std::vector<std::string> asked;

  // One batch over the inputs: "input -> OUTPUT" or "input: end" each.
  std::vector<std::string> batch(const std::vector<std::string>& inputs, encodora::EncodeBatch& b) {
    std::vector<std::string> out;
    size_t next = 0;
    const encodora::AskExisting ask = [&](const std::string& p, const files::FileInfo&, uint64_t) {
      asked.push_back(p);
      return next < answers.size() ? answers[next++] : Existing::Cancel;
    };
    for (const std::string& in : inputs) {
      const auto o = encodora::encodeFile(mem.ops(), in, kNaming, b, ask);
      if (o.end == encodora::EncodeEnd::Converted)
        out.push_back(in + " -> " + o.outPath);
      else
        out.push_back(in + ": " + std::to_string(int(o.end)));
      if (o.end == encodora::EncodeEnd::Cancelled) break;
    }
    return out;
  }
};

const Bytes& midi() {
  static const Bytes bytes = demo::midiFiles()[0].bytes;
  return bytes;
}

}  // namespace

// A rerun of the same batch meets its own outputs: the names follow the
// order of the batch alone, and each answer does what it says.
TEST(EncodeFile, NamesFollowTheBatchAndTheAnswersHold) {
  struct Case {
    Existing answer;
    std::vector<std::string> second;  // the rerun's outcomes
    std::vector<std::string> files;   // the songs on disk after it
  };
  const Case cases[] = {
      {Existing::Replace,
       {"Symphony No 5.mid -> SYMPHONY.FIL", "Symphony No 9.mid -> SYMPHO~1.FIL"},
       {"SYMPHONY.FIL", "SYMPHO~1.FIL"}},
      {Existing::KeepBoth,
       {"Symphony No 5.mid -> SYMPHO~2.FIL", "Symphony No 9.mid -> SYMPHO~3.FIL"},
       {"SYMPHONY.FIL", "SYMPHO~1.FIL", "SYMPHO~2.FIL", "SYMPHO~3.FIL"}},
      {Existing::Skip,
       {"Symphony No 5.mid: 1", "Symphony No 9.mid: 1"},
       {"SYMPHONY.FIL", "SYMPHO~1.FIL"}},
      {Existing::Cancel, {"Symphony No 5.mid: 2"}, {"SYMPHONY.FIL", "SYMPHO~1.FIL"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.answer));
    Disk r;
    r.mem.put("Symphony No 5.mid", midi());
    r.mem.put("Symphony No 9.mid", midi());
    const std::vector<std::string> inputs = {"Symphony No 5.mid", "Symphony No 9.mid"};
    encodora::EncodeBatch first;
    EXPECT_EQ(r.batch(inputs, first),
              (std::vector<std::string>{"Symphony No 5.mid -> SYMPHONY.FIL",
                                        "Symphony No 9.mid -> SYMPHO~1.FIL"}));
    EXPECT_TRUE(r.asked.empty());
    r.answers = {c.answer, c.answer};
    encodora::EncodeBatch second;
    EXPECT_EQ(r.batch(inputs, second), c.second);
    EXPECT_EQ(r.asked.front(), "SYMPHONY.FIL");
    std::vector<std::string> songs;
    for (const auto& [name, file] : r.mem.files)
      if (name.ends_with(".FIL")) songs.push_back(name);
    EXPECT_EQ(songs, c.files);
    EXPECT_EQ(second.skipped, c.answer == Existing::Skip ? 2u : 0u);
    // Each song names its own file.
    for (const std::string& s : songs) {
      EXPECT_EQ(*r.mem.bytes(s), songFor(midi(), s.c_str())) << s;
    }
    if (c.answer == Existing::KeepBoth) {
      ASSERT_EQ(second.renamed.size(), 2u);
      EXPECT_EQ(encodora::renamedLine(second.renamed[0]),
                "Symphony No 5.mid -> SYMPHO~2.FIL (SYMPHONY.FIL stands on disk and is kept)");
      EXPECT_EQ(encodora::renamedLine(second.renamed[1]),
                "Symphony No 9.mid -> SYMPHO~3.FIL (SYMPHONY.FIL is the output of an earlier "
                "file; SYMPHO~1.FIL stands on disk and is kept)");
    }
    if (c.answer == Existing::Skip) {
      EXPECT_TRUE(second.renamed.empty());  // nothing was written under another name
    }
  }
}

// Without anybody to ask, a name that stands is left alone; a read-only one
// is refused without a question.
TEST(EncodeFile, AStandingNameWithoutAQuestionOrReadOnly) {
  Disk r;
  r.mem.put("a.mid", midi());
  r.mem.put("A.FIL", {'o', 'l', 'd'});
  encodora::EncodeBatch b;
  auto o = encodora::encodeFile(r.mem.ops(), "a.mid", kNaming, b, nullptr);
  EXPECT_EQ(o.end, encodora::EncodeEnd::Exists);
  EXPECT_EQ(*r.mem.bytes("A.FIL"), (Bytes{'o', 'l', 'd'}));
  r.mem.files["A.FIL"]->readOnly = true;
  encodora::EncodeBatch again;
  o = encodora::encodeFile(r.mem.ops(), "a.mid", kNaming, again,
                           [](const std::string&, const files::FileInfo&, uint64_t) {
                             ADD_FAILURE() << "asked";
                             return Existing::Replace;
                           });
  EXPECT_EQ(o.end, encodora::EncodeEnd::Failed);
  EXPECT_EQ(o.status.error, files::kReadOnly);
  EXPECT_TRUE(o.aboutOutput);
}

// A name of which 8.3 keeps no character becomes SONG, then SONG~1, and
// the user is told; never ".FIL", a hidden file without a name.
TEST(EncodeFile, ANameWithNothingToKeepBecomesSong) {
  Disk r;
  const std::vector<std::string> inputs = {"\u65e5\u672c.mid", "\u266b.mid", "~.mid"};
  for (const std::string& in : inputs) r.mem.put(in, midi());
  encodora::EncodeBatch b;
  EXPECT_EQ(r.batch(inputs, b),
            (std::vector<std::string>{"\u65e5\u672c.mid -> SONG.FIL", "\u266b.mid -> SONG~1.FIL",
                                      "~.mid -> ~.FIL"}));
  ASSERT_EQ(b.renamed.size(), 2u);
  EXPECT_EQ(b.renamed[0].why, "no character of its name fits an 8.3 name");
  EXPECT_EQ(b.renamed[1].why,
            "no character of its name fits an 8.3 name; SONG.FIL is the output of an earlier "
            "file");
  EXPECT_EQ(*r.mem.bytes("SONG~1.FIL"), songFor(midi(), "SONG~1.FIL"));
}

// Songs written into another place than their MIDI files' (a disk open in
// Flopdex): named there by the same batch order, asked about when they
// stand there, and nothing written beside the inputs.
TEST(EncodeFile, IntoAnotherPlace) {
  files::MemoryFiles host, disk;
  host.put("a/waltz.mid", midi());
  host.put("b/waltz.mid", midi());
  host.put("a/WALTZ.FIL", {'h', 'o', 's', 't'});  // beside the input: no matter
  disk.put("disk/WALTZ~1.FIL", {'o', 'l', 'd'});
  const files::FileOps diskOps = disk.ops();
  const encodora::Destination into{&diskOps, "disk/"};
  std::vector<std::string> asked;
  const encodora::AskExisting ask = [&](const std::string& p, const files::FileInfo&, uint64_t) {
    asked.push_back(p);
    return Existing::Skip;
  };
  encodora::EncodeBatch b;
  auto o = encodora::encodeFile(host.ops(), "a/waltz.mid", kNaming, b, ask, &into);
  EXPECT_EQ(o.end, encodora::EncodeEnd::Converted);
  EXPECT_EQ(o.outPath, "disk/WALTZ.FIL");
  EXPECT_EQ(*disk.bytes("disk/WALTZ.FIL"), songFor(midi(), "WALTZ.FIL"));
  o = encodora::encodeFile(host.ops(), "b/waltz.mid", kNaming, b, ask, &into);
  EXPECT_EQ(o.end, encodora::EncodeEnd::Skipped);
  EXPECT_EQ(asked, std::vector<std::string>{"disk/WALTZ~1.FIL"});
  EXPECT_EQ(*disk.bytes("disk/WALTZ~1.FIL"), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(*host.bytes("a/WALTZ.FIL"), (Bytes{'h', 'o', 's', 't'}));
  EXPECT_EQ(host.bytes("b/WALTZ.FIL"), nullptr);
}

// The song's path in the other place holds 255 characters and no more.
TEST(EncodeFile, IntoAPlaceWhosePathIsTooLong) {
  for (size_t folder : {249u, 250u, 251u}) {
    files::MemoryFiles host, disk;
    host.put("x.mid", midi());
    const files::FileOps diskOps = disk.ops();
    const encodora::Destination into{&diskOps, std::string(folder - 1, 'd') + "/"};
    encodora::EncodeBatch b;
    const auto o = encodora::encodeFile(host.ops(), "x.mid", kNaming, b, nullptr, &into);
    // "X.FIL" after the folder: 255 characters at 250.
    EXPECT_EQ(o.end, folder <= 250 ? encodora::EncodeEnd::Converted : encodora::EncodeEnd::Failed)
        << folder;
    if (folder > 250) {
      EXPECT_STREQ(o.message, encodora::kPathTooLong);
    }
  }
}
