// The disk doctor over broken disks, one fault each, in a folder and in an
// image: the check finds the fault on the file it lies in, the repair
// mends what it can, and a second check finds the disk healthy (or the
// same fault, left). Every image a repair wrote passes fsck.fat -n.
#include "diskcheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "diskindex.h"
#include "fault_files.h"
#include "image_files.h"
#include "memory_files.h"
#include "testsongs.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace flopdex {
namespace {

using Bytes = std::vector<uint8_t>;
using Files = std::map<std::string, Bytes>;
using testing::makeSong;
using testing::SongSpec;

const SongSpec kSongs[] = {{"Waltz", "", 1500, eseq::Solo},
                           {"Etude", "No. 3", 2250, eseq::LRSplit},
                           {"Rondo", "", 3000, eseq::Ensemble}};
const char* const kNames[] = {"WALTZ.FIL", "ETUDE.FIL", "RONDO.FIL"};

DiskIndex indexOf(const Files& disk) {
  return *reinterpret_cast<const DiskIndex*>(disk.at(kIndexFileName).data());
}
void store(Files& disk, const DiskIndex& index) {
  disk[kIndexFileName] = Bytes(index.bytes.begin(), index.bytes.end());
}

// Three songs, the index listing them in order with true totals.
Files healthyDisk() {
  Files disk;
  DiskIndex index;
  newIndex(index);
  for (size_t i = 0; i < 3; ++i) {
    disk[kNames[i]] = makeSong(kSongs[i]);
    HeaderBuffer header;
    std::memcpy(header.data(), disk[kNames[i]].data(), header.size());
    addEntry(index, header, kNames[i], plainText());
  }
  store(disk, index);
  return disk;
}

void changeIndex(Files& disk, void (*change)(DiskIndex&)) {
  DiskIndex index = indexOf(disk);
  change(index);
  store(disk, index);
}

eseq::SongEntry slotEntry(DiskIndex& index, size_t slot) {
  return eseq::SongEntry(index.slot(slot));
}

// ---- Images ----

constexpr size_t kFat = 512, kFatBytes = 9 * 512, kRoot = kFat + 2 * kFatBytes;

void setFat(Bytes& image, size_t copy, uint32_t cluster, uint16_t value) {
  uint8_t* p = image.data() + kFat + copy * kFatBytes + cluster + cluster / 2;
  uint16_t pair = uint16_t(p[0] | p[1] << 8);
  pair = cluster & 1 ? uint16_t((pair & 0x000F) | (value << 4))
                     : uint16_t((pair & 0xF000) | (value & 0xFFF));
  p[0] = uint8_t(pair);
  p[1] = uint8_t(pair >> 8);
}

int64_t fixedClock() { return 0; }

// A 1.44M image of the files, made by the suite.
Bytes imageOf(const Files& disk) {
  files::MemoryFiles host;
  files::ImageFiles image(host.ops(), "DISK.IMG");
  image.clock = fixedClock;
  image.makeNew(files::fat12::Size::k1440K, "SONGS", 1);
  for (const auto& [name, bytes] : disk)
    EXPECT_TRUE(files::createFile(image.ops(), name, bytes, false).ok()) << name;
  EXPECT_TRUE(image.save().ok());
  return *host.bytes("DISK.IMG");
}

#ifndef _WIN32
// fsck.fat -n's exit code and output on the image.
int fsck(const Bytes& image, std::string& out) {
  const std::string path = ::testing::TempDir() + "diskcheck-" + std::to_string(getpid()) + ".img";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  FILE* p = popen(("PATH=\"$PATH:/usr/sbin:/sbin\" fsck.fat -n '" + path + "' 2>&1").c_str(), "r");
  out.clear();
  char buf[256];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  const int status = p ? pclose(p) : -1;
  std::remove(path.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

// ---- The disk in a folder or an image, checked and repaired ----

class Disk {
 public:
  virtual ~Disk() = default;
  virtual DiskCheck check() = 0;
  // Writes the repairs as eseq check --fix does; false when refused.
  virtual bool repair(const DiskCheck& check) = 0;
};

class FolderDisk : public Disk {
 public:
  explicit FolderDisk(const Files& disk) {
    for (const auto& [name, bytes] : disk) mem_.put("disk/" + name, bytes);
  }
  DiskCheck check() override { return checkDisk(ops_, "disk/"); }
  bool repair(const DiskCheck& check) override { return writeRepairs(ops_, "disk/", check).ok(); }

 private:
  files::MemoryFiles mem_;
  files::FileOps ops_ = mem_.ops();
};

class ImageDisk : public Disk {
 public:
  explicit ImageDisk(Bytes image) { host_.put("DISK.IMG", std::move(image)); }
  DiskCheck check() override {
    image_ = std::make_unique<files::ImageFiles>(hostOps_, "DISK.IMG");
    image_->clock = fixedClock;
    if (!image_->load().ok()) return {{{"", "unusable", ""}}, {}, {}};
    return checkDisk(image_->ops(), "", &image_->volume());
  }
  bool repair(const DiskCheck& check) override {
    return writeRepairs(image_->ops(), "", check).ok() && image_->save().ok();
  }
  const Bytes& bytes() const { return *host_.bytes("DISK.IMG"); }

 private:
  files::MemoryFiles host_;
  files::FileOps hostOps_ = host_.ops();
  std::unique_ptr<files::ImageFiles> image_;
};

std::string findingsText(const DiskCheck& check) {
  std::string text;
  for (const auto& f : check.findings)
    text += "  [" + f.file + "] " + f.problem + (f.repairable() ? " -> " + f.remedy : "") + "\n";
  return text;
}

TEST(DiskCheck, HealthyDiskHasNoFindingsInAFolderOrAnImage) {
  FolderDisk folder(healthyDisk());
  EXPECT_TRUE(folder.check().healthy()) << findingsText(folder.check());
  ImageDisk image(imageOf(healthyDisk()));
  EXPECT_TRUE(image.check().healthy()) << findingsText(image.check());
}

// The lock, journal and temporary files of a job under way (a repair
// checking again under the folder's lock) are no part of the disk: not
// read, not listed, even where they cannot be read.
TEST(DiskCheck, TheSuitesOwnFilesAreLeftOut) {
  Files disk = healthyDisk();
  for (const char* own : {"ESEQLOCK.LCK", "ESEQJRNL.TMP", "ESEQ0A1F.TMP"})
    disk[own] = makeSong({"OWN", "", 750});
  FolderDisk folder(disk);
  EXPECT_TRUE(folder.check().healthy()) << findingsText(folder.check());
}

// The song's length counts every wait, also those that cut a system
// exclusive message: a header that leaves them out is told.
TEST(DiskCheck, TheSongLengthCountsTheWaitsInsideAMessage) {
  Files disk = healthyDisk();
  Bytes& song = disk["WALTZ.FIL"];
  // F0 43 F3 30 10 F7 before the end mark: a message cut by a wait of 48.
  const Bytes sysEx = {0xF0, 0x43, 0xF3, 0x30, 0x10, 0xF7};
  song.insert(song.end() - 1, sysEx.begin(), sysEx.end());
  eseq::EseqHeader h(song.data());
  h.setFileLength(uint32_t(song.size()));
  h.setEventLength(uint32_t(song.size() - eseq::kHeaderSize));
  h.setSongTicks(1500 + 48);
  changeIndex(disk, [](DiskIndex& index) { clearEntries(index); });
  DiskIndex index = indexOf(disk);
  for (const char* name : kNames) {
    HeaderBuffer header;
    std::memcpy(header.data(), disk[name].data(), header.size());
    addEntry(index, header, name, plainText());
  }
  store(disk, index);
  EXPECT_TRUE(FolderDisk(disk).check().healthy()) << findingsText(FolderDisk(disk).check());

  // The header and its entry as a count without them has them.
  h.setSongTicks(1500);
  const std::string told = findingsText(FolderDisk(disk).check());
  EXPECT_NE(told.find("(1500 ticks), its stream lasts 0:02 (1548 ticks)"), std::string::npos)
      << told;
}

struct Fault {
  const char* name;
  void (*spoil)(Files&);
  void (*spoilImage)(Bytes&);  // for the faults of an image's file system
  const char* file;            // where the finding lies; "" for the disk itself
  const char* says;            // a part of what the finding says
  bool repairable;
  bool inImage = true;
};

void keep(Files&) {}

const Fault kFaults[] = {
    // The songs.
    {"file length", [](Files& d) { eseq::EseqHeader(d["ETUDE.FIL"].data()).setFileLength(999); },
     nullptr, "ETUDE.FIL", "file length as 999", true},
    {"event length", [](Files& d) { eseq::EseqHeader(d["ETUDE.FIL"].data()).setEventLength(3); },
     nullptr, "ETUDE.FIL", "event length as 3", true},
    {"song length in song and entry",
     [](Files& d) {
       eseq::EseqHeader(d["RONDO.FIL"].data()).setSongTicks(10);
       changeIndex(d, [](DiskIndex& i) {
         i.setTotalTicks(i.totalTicks() - 3000 + 10);
         slotEntry(i, 2).setSongTicks(10);
       });
     },
     nullptr, "RONDO.FIL", "song length as 0:00 (10 ticks)", true},
    {"stream refused", [](Files& d) { d["WALTZ.FIL"][d["WALTZ.FIL"].size() - 6] = 0xBC; }, nullptr,
     "WALTZ.FIL", "not one the converter accepts", false},
    {"header cut short", [](Files& d) { d["WALTZ.FIL"].resize(40); }, nullptr, "WALTZ.FIL",
     "fewer than a song's header", false},
    {"long name", [](Files& d) { d["WALTZSONG.FIL"] = d["WALTZ.FIL"]; }, nullptr, "WALTZSONG.FIL",
     "not an 8.3 name", false, false},
    // The index.
    {"entry of a missing song", [](Files& d) { d.erase("ETUDE.FIL"); }, nullptr, "PIANODIR.FIL",
     "entry 2 (ETUDE.FIL) names a song that is not on the disk", true},
    {"song not indexed", [](Files& d) { changeIndex(d, [](DiskIndex& i) { removeEntry(i, 2); }); },
     nullptr, "RONDO.FIL", "not in the index", false},
    {"title differs",
     [](Files& d) { changeIndex(d, [](DiskIndex& i) { slotEntry(i, 1).title()[0] = 'X'; }); },
     nullptr, "PIANODIR.FIL", "entry 2 (ETUDE.FIL) differs from the song's header: title", true},
    {"type differs",
     [](Files& d) { changeIndex(d, [](DiskIndex& i) { slotEntry(i, 0).setSongType(2); }); },
     nullptr, "PIANODIR.FIL", "header: type", true},
    {"length differs",
     [](Files& d) {
       changeIndex(d, [](DiskIndex& i) {
         slotEntry(i, 0).setSongTicks(1);
         i.setTotalTicks(i.totalTicks() - 1500 + 1);
       });
     },
     nullptr, "PIANODIR.FIL", "header: length", true},
    {"total length", [](Files& d) { changeIndex(d, [](DiskIndex& i) { i.setTotalTicks(7); }); },
     nullptr, "PIANODIR.FIL", "the totals say 3 songs of 0:00", true},
    {"song count", [](Files& d) { changeIndex(d, [](DiskIndex& i) { i.setSongCounter(3); }); },
     nullptr, "PIANODIR.FIL", "the entries hold 3", true},
    {"same song twice",
     [](Files& d) {
       changeIndex(d, [](DiskIndex& i) {
         std::memcpy(i.slot(3), i.slot(0), kSlotSize);
         i.setTotalTicks(i.totalTicks() + 1500);
         i.setSongCounter(5);
       });
     },
     nullptr, "PIANODIR.FIL", "entry 4 (WALTZ.FIL) lists the song of entry 1 a second time", true},
    {"empty slot between",
     [](Files& d) {
       changeIndex(d, [](DiskIndex& i) {
         std::memcpy(i.slot(5), i.slot(2), kSlotSize);
         std::memset(i.slot(2), 0, kSlotSize);
       });
     },
     nullptr, "PIANODIR.FIL", "the first is slot 3", true},
    {"damaged header", [](Files& d) { d[kIndexFileName][7] = 'X'; }, nullptr, "PIANODIR.FIL",
     "the index is damaged", false},
    {"index cut short", [](Files& d) { d[kIndexFileName].resize(100); }, nullptr, "PIANODIR.FIL",
     "100 bytes of 6144", false},
    {"index missing", [](Files& d) { d.erase(kIndexFileName); }, nullptr, "PIANODIR.FIL",
     "no index", false},
    // The image's file system.
    {"lost cluster", keep,
     [](Bytes& i) {
       for (size_t c : {0, 1}) setFat(i, c, 2000, 0xFFF);
     },
     "", "1 cluster that no file owns, the first 2000", false},
    {"FAT copies disagree", keep, [](Bytes& i) { setFat(i, 1, 2000, 0xFFF); }, "",
     "FAT copies disagree", false},
    {"media byte", keep, [](Bytes& i) { i[21] = 0xF9; }, "", "media byte F9", false},
    {"image size", keep, [](Bytes& i) { i.resize(i.size() + 512); }, "",
     "1475072 bytes, which is neither", false},
    {"chain shorter than the file", keep,
     [](Bytes& i) {
       // The first file's size, grown by a cluster its chain does not have.
       for (size_t slot = 0; slot < 224; ++slot) {
         uint8_t* e = i.data() + kRoot + slot * 32;
         if (std::memcmp(e, "ETUDE   FIL", 11) == 0) e[29] = uint8_t(e[29] + 4);
       }
     },
     "ETUDE.FIL", "is shorter than its", false},
};

class BrokenDisk : public ::testing::TestWithParam<Fault> {};

void expectFoundMendedAndHealthy(Disk& disk, const Fault& fault, const std::string& where) {
  SCOPED_TRACE(where);
  const DiskCheck first = disk.check();
  const auto found =
      std::find_if(first.findings.begin(), first.findings.end(), [&](const Finding& f) {
        return f.file == fault.file && f.problem.find(fault.says) != std::string::npos;
      });
  ASSERT_NE(found, first.findings.end()) << findingsText(first);
  EXPECT_EQ(found->repairable(), fault.repairable) << findingsText(first);
  if (!fault.repairable) {
    EXPECT_TRUE(first.repairs.empty()) << findingsText(first);
    return;
  }
  ASSERT_TRUE(disk.repair(first));
  const DiskCheck second = disk.check();
  EXPECT_TRUE(second.healthy()) << findingsText(second);
}

TEST_P(BrokenDisk, IsFoundMendedAndThenHealthy) {
  const Fault& fault = GetParam();
  Files files = healthyDisk();
  fault.spoil(files);
  if (!fault.spoilImage) {
    FolderDisk folder(files);
    expectFoundMendedAndHealthy(folder, fault, "in a folder");
  }
  if (!fault.inImage) return;
  Bytes bytes = imageOf(files);
  if (fault.spoilImage) fault.spoilImage(bytes);
  ImageDisk image(bytes);
  expectFoundMendedAndHealthy(image, fault, "in an image");
#ifndef _WIN32
  if (fault.repairable) {
    std::string out;
    EXPECT_EQ(fsck(image.bytes(), out), 0) << out;
  }
#endif
}

INSTANTIATE_TEST_SUITE_P(Faults, BrokenDisk, ::testing::ValuesIn(kFaults), [](const auto& param) {
  std::string name;
  for (const char* c = param.param.name; *c; ++c)
    name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
});

// A repair of a song and the index, failing at each file operation in
// turn, leaves both old or both new: in a folder, and in an image, which
// is replaced whole.
TEST(DiskCheck, RepairFailingAnywhereLeavesTheDiskOldOrNew) {
  Files disk = healthyDisk();
  eseq::EseqHeader(disk["ETUDE.FIL"].data()).setFileLength(1);
  disk.erase("RONDO.FIL");
  const Bytes image = imageOf(disk);
  for (bool inImage : {false, true}) {
    SCOPED_TRACE(inImage ? "in an image" : "in a folder");
    Files mended;
    Bytes mendedImage;
    for (uint64_t n = 0;; ++n) {
      SCOPED_TRACE("failing file operation " + std::to_string(n));
      ASSERT_LT(n, 500u);
      files::MemoryFiles mem;
      if (inImage)
        mem.put("DISK.IMG", image);
      else
        for (const auto& [name, bytes] : disk) mem.put("disk/" + name, bytes);
      files::FaultFiles faults(mem.ops());
      faults.failAt = n;
      const files::FileOps ops = faults.ops();
      bool done = false;
      if (inImage) {
        files::ImageFiles img(ops, "DISK.IMG");
        img.clock = fixedClock;
        ASSERT_TRUE(img.load().ok() || n > 0);
        if (faults.injected) continue;
        const DiskCheck check = checkDisk(img.ops(), "", &img.volume());
        ASSERT_EQ(check.repairs.size(), 2u) << findingsText(check);
        done = writeRepairs(img.ops(), "", check).ok() && img.save().ok();
      } else {
        const files::FileOps plain = mem.ops();
        const DiskCheck check = checkDisk(plain, "disk/");
        ASSERT_EQ(check.repairs.size(), 2u) << findingsText(check);
        done = writeRepairs(ops, "disk/", check).ok();
        // What is left, the next job in the folder finishes or takes back.
        EXPECT_TRUE(files::recoverFolder(plain, "disk/", ~uint64_t(0)).status.ok());
      }
      if (inImage) {
        const Bytes& now = *mem.bytes("DISK.IMG");
        if (n == 0) mendedImage = now;
        ASSERT_NE(mendedImage, image);
        EXPECT_TRUE(now == image || now == mendedImage);
      } else {
        Files now;
        for (const auto& [path, file] : mem.files) now[path.substr(5)] = file->bytes;
        if (n == 0) mended = now;
        ASSERT_NE(mended, disk);
        EXPECT_TRUE(now == disk || now == mended);
      }
      // Only a temporary file that could not be removed goes unreported.
      if (done && faults.injected) {
        EXPECT_EQ(faults.lastFailed, files::kOpRemove);
        continue;
      }
      EXPECT_EQ(done, faults.injected == 0);
      if (n > 0 && faults.injected == 0) break;
    }
  }
}

// A repair that touches the index keeps what lies beyond its 6144 bytes.
TEST(DiskCheck, RepairedIndexKeepsItsTail) {
  Files disk = healthyDisk();
  changeIndex(disk, [](DiskIndex& i) { i.setTotalTicks(1); });
  disk[kIndexFileName].insert(disk[kIndexFileName].end(), {'t', 'a', 'i', 'l'});
  FolderDisk folder(disk);
  const DiskCheck check = folder.check();
  ASSERT_EQ(check.repairs.size(), 1u) << findingsText(check);
  const Bytes& index = check.repairs[0].bytes;
  ASSERT_EQ(index.size(), kIndexSize + 4);
  EXPECT_EQ(std::string(index.end() - 4, index.end()), "tail");
  EXPECT_EQ(indexOf({{kIndexFileName, index}}).totalTicks(), 1500u + 2250u + 3000u);
}

// A damaged image takes no change, so nothing in it is offered a repair;
// a file it cannot read is not told as missing from the index.
TEST(DiskCheck, DamagedImageIsLeftWhole) {
  Files files = healthyDisk();
  eseq::EseqHeader(files["WALTZ.FIL"].data()).setFileLength(1);
  Bytes bytes = imageOf(files);
  setFat(bytes, 1, 2000, 0xFFF);  // copies that disagree
  ImageDisk image(bytes);
  const DiskCheck check = image.check();
  EXPECT_TRUE(check.repairs.empty()) << findingsText(check);
  for (const Finding& f : check.findings) EXPECT_FALSE(f.repairable()) << findingsText(check);
  EXPECT_NE(findingsText(check).find("file length as 1"), std::string::npos) << findingsText(check);

  for (size_t slot = 0; slot < 224; ++slot) {
    uint8_t* e = bytes.data() + kRoot + slot * 32;
    if (std::memcmp(e, "ETUDE   FIL", 11) == 0) e[29] = uint8_t(e[29] + 4);
  }
  ImageDisk unreadable(bytes);
  EXPECT_EQ(findingsText(unreadable.check()).find("not on the disk"), std::string::npos)
      << findingsText(unreadable.check());
}

}  // namespace
}  // namespace flopdex
