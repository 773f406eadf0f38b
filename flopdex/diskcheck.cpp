/*
 * Checks a disk folder, and the FAT12 image it may come from, for faults in the volume, in each
 * song and in the index, and prepares repaired copies of the files. checkDisk lists the folder and
 * reads each regular file, keeping songs and the index file apart. It then runs checkSong on every
 * song, which patches header fields in its own copy and marks it changed, and checkIndex, which
 * builds a fixed copy of the index. Findings give a file name (empty for the image), a problem and
 * an optional remedy. Repairs are whole replacement files, which writeRepairs replaces in one
 * call; a damaged volume drops them all.
 */
#include "diskcheck.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "convert.h"
#include "diskindex.h"
#include "eseq.h"
#include "songlist.h"
#include "stream.h"

namespace flopdex {

namespace {

using files::fat12::Volume;

// 1440 and 2880 sectors of 512 bytes.
constexpr uint64_t k720KBytes = 737280;
constexpr uint64_t k1440KBytes = 1474560;

std::string number(uint64_t n) { return std::to_string(n); }

// ASCII-only upper-casing, used for map keys so that names compare without regard to case; other
// bytes pass unchanged.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// ---- The image's file system ----

uint16_t fatEntry(const Volume& v, uint32_t cluster) {
  // FAT12 entries take 12 bits, so entry n starts at byte n*3/2 of the first FAT. For cluster 5
  // the pair is bytes 7 and 8, shifted right 4 because 5 is odd; for cluster 4 it is the low 12
  // bits of bytes 6 and 7.
  const size_t at = v.geometry().fatOffset(0) + cluster + cluster / 2;
  const uint8_t* p = v.image().data() + at;
  const uint16_t pair = uint16_t(p[0] | p[1] << 8);
  return cluster & 1 ? uint16_t(pair >> 4) : uint16_t(pair & 0xFFF);
}

// Clusters the FAT marks as used that no file's chain reaches. Only asked
// of a sound volume (every chain ends within the volume) whose root holds
// no subfolder: the files in a subfolder are not followed.
std::vector<uint32_t> lostClusters(const Volume& v) {
  const auto& g = v.geometry();
  // Two extra places because cluster numbers run from 2 to clusterCount+1; 0 and 1 stay unused.
  std::vector<bool> owned(size_t(g.clusterCount) + 2, false);
  // Each chain stops at a value outside the data clusters (an end mark), at a cluster already
  // owned (a shared or looping chain) or after clusterCount+1 steps.
  for (const auto& e : v.entries())
    for (uint32_t c = e.firstCluster, steps = 0;
         c >= 2 && c <= g.clusterCount + 1 && !owned[c] && steps <= g.clusterCount;
         c = fatEntry(v, c), ++steps)
      owned[c] = true;
  std::vector<uint32_t> lost;
  for (uint32_t c = 2; c <= g.clusterCount + 1; ++c) {
    const uint16_t next = fatEntry(v, c);
    // Zero is a free cluster and FF7 the FAT12 mark of a bad one; any other value on a cluster no
    // chain reached is lost.
    if (next != 0 && next != 0xFF7 && !owned[c]) lost.push_back(c);
  }
  return lost;
}

void checkVolume(const Volume& v, std::vector<Finding>& out) {
  const uint64_t size = v.image().size();
  // Findings with an empty name belong to the image as a whole.
  const auto left = [&](std::string problem) { out.push_back({"", std::move(problem), ""}); };
  // A wrong size is only reported; the checks below still run.
  if (size != k720KBytes && size != k1440KBytes)
    left("the image has " + number(size) +
         " bytes, which is neither a 720K disk (737280) nor a "
         "1.44M disk (1474560)");
  if (v.geometry().totalSectors == 0) {  // not even the boot sector could be used
    left("the image is damaged: " + v.damage());
    return;
  }
  const uint8_t media = v.geometry().media;
  const uint64_t volumeBytes = uint64_t(v.geometry().totalSectors) * v.geometry().bytesPerSector;
  // The media byte is judged only when the boot sector's size is one of the two known disks; any
  // other size leaves expected at 0 and skips the test.
  const uint8_t expected = volumeBytes == k720KBytes ? 0xF9 : volumeBytes == k1440KBytes ? 0xF0 : 0;
  if (expected && media != expected) {
    char text[96];
    std::snprintf(text, sizeof text, "media byte %02X does not match a %s disk, which has %02X",
                  media, expected == 0xF9 ? "720K" : "1.44M", expected);
    left(text);
  }
  bool entryDamage = false, folders = false;
  for (const auto& e : v.entries()) {
    folders |= e.folder();
    if (e.damage.empty()) continue;
    entryDamage = true;
    out.push_back({e.name, "the image is damaged: " + e.damage, ""});
  }
  // Damage of the volume as a whole (the FAT copies) belongs to no file.
  if (!v.damage().empty() && std::none_of(v.entries().begin(), v.entries().end(),
                                          [&](const auto& e) { return e.damage == v.damage(); }))
    left("the image is damaged: " + v.damage());
  // Lost clusters are sought only under the precondition lostClusters states: no damage and no
  // subfolder.
  if (v.damage().empty() && !entryDamage && !folders) {
    const std::vector<uint32_t> lost = lostClusters(v);
    if (!lost.empty())
      left(number(lost.size()) + " cluster" + (lost.size() == 1 ? "" : "s") +
           " that no file owns, the first " + number(lost.front()) + " (fsck.fat frees them)");
  }
}

// ---- Songs ----

struct Song {
  std::string name;
  // Patched in place by checkSong; only a song with changed set becomes a repair.
  std::vector<uint8_t> bytes;  // as repaired
  bool changed = false;
};

// Checks run in order (name, size, converter, file length, event length, song length); each header
// mismatch is reported with a remedy and then fixed in song.bytes.
void checkSong(Song& song, std::vector<Finding>& out) {
  const auto find = [&](std::string problem, std::string remedy = {}) {
    out.push_back({song.name, std::move(problem), std::move(remedy)});
  };
  if (!isPlainShortName(song.name))
    find("the name is not an 8.3 name, which the instrument cannot show");
  const uint64_t size = song.bytes.size();
  // Without a whole header none of the header fields can be read, so the song is left here.
  if (size < eseq::kHeaderSize) {
    find("the file has " + number(size) + " bytes, fewer than a song's header of 119");
    return;
  }
  std::vector<uint8_t> probe;
  // The converter's verdict is only reported; no remedy follows from it.
  if (!decodora::convertToVector(song.bytes, probe).ok())
    find("its event stream is not one the converter accepts: " + std::string(decodora::kCorrupt));
  eseq::EseqHeader h(song.bytes.data());
  if (h.fileLength() != size) {
    find("the header gives its file length as " + number(h.fileLength()) + ", the file has " +
             number(size) + " bytes",
         "set the file length to " + number(size));
    h.setFileLength(uint32_t(size));
    song.changed = true;
  }
  // Size is at least the header here, so this cannot wrap. A 1119-byte song gives 1000 bytes of
  // events.
  const uint32_t events = uint32_t(size - eseq::kHeaderSize);
  if (h.eventLength() != events) {
    find("the header gives the event length as " + number(h.eventLength()) + ", the file holds " +
             number(events) + " bytes of events",
         "set the event length to " + number(events));
    h.setEventLength(events);
    song.changed = true;
  }
  // When the stream cannot be scanned the song length is not checked.
  if (const auto scan = scanEvents(song.bytes); scan && h.songTicks() != scan->ticks) {
    find("the header gives the song length as " + durationText(h.songTicks()) + " (" +
             number(h.songTicks()) + " ticks), its stream lasts " + durationText(scan->ticks) +
             " (" + number(scan->ticks) + " ticks)",
         "set the song length to " + number(scan->ticks) + " ticks");
    h.setSongTicks(scan->ticks);
    song.changed = true;
  }
}

// ---- The index ----

std::string entryName(const DiskIndex& index, size_t slot) {
  return shortNameToText(nameField(eseq::ConstSongEntry(index.slot(slot))), plainText());
}

// Builds a comma-separated list of the fields that differ, as "title, length"; empty when the
// entry agrees.
std::string differences(eseq::ConstSongEntry entry, eseq::ConstSongEntry song) {
  std::string what;
  const auto add = [&](const char* field) {
    what += what.empty() ? "" : ", ";
    what += field;
  };
  if (!std::equal(entry.title().begin(), entry.title().end(), song.title().begin())) add("title");
  if (entry.songType() != song.songType()) add("type");
  if (entry.songTicks() != song.songTicks()) add("length");
  return what;
}

// Without a readable, undamaged index nothing is compared and repaired stays empty; otherwise
// repaired is set only when some remedy applies.
void checkIndex(const std::vector<uint8_t>& file, const std::vector<Song>& songs,
                const std::set<std::string>& unreadable, std::vector<Finding>& out,
                std::optional<std::vector<uint8_t>>& repaired) {
  const std::string kName = kIndexFileName;
  const auto find = [&](std::string problem, std::string remedy = {}) {
    out.push_back({kName, std::move(problem), std::move(remedy)});
  };
  if (file.size() < kIndexSize) {
    find("the index is damaged: it has " + number(file.size()) + " bytes of 6144");
    return;
  }
  DiskIndex index;
  std::memcpy(index.bytes.data(), file.data(), kIndexSize);
  if (std::string why = indexDamage(index); !why.empty()) {
    find("the index is damaged: " + why);
    return;
  }
  std::map<std::string, const Song*> byName;
  // Two songs whose names differ only in case share a key; the later one wins.
  for (const Song& s : songs) byName[upper(s.name)] = &s;

  DiskIndex fixed = index;
  bool change = false;
  std::map<std::string, size_t> seen;  // upper-case name to its first slot
  size_t filled = 0;
  uint32_t sum = 0;
  // gap becomes the first empty slot that has a filled slot after it: with slots 0, 1 and 3
  // filled, gap is 2, told as slot 3.
  std::optional<size_t> gap, firstEmpty;
  for (size_t i = 0; i < kSlotCount; ++i) {
    if (!index.slotFilled(i)) {
      if (!firstEmpty) firstEmpty = i;
      continue;
    }
    if (firstEmpty && !gap) gap = *firstEmpty;
    ++filled;
    const eseq::ConstSongEntry entry(index.slot(i));
    sum += entry.songTicks();
    const std::string name = entryName(index, i);
    const std::string key = upper(name);
    const std::string slotText = "entry " + number(i + 1) + " (" + name + ")";
    const auto song = byName.find(key);
    // Unreadable songs still count toward filled and sum, but their entries are neither judged nor
    // marked as seen.
    if (unreadable.count(key)) continue;  // there, but told as unreadable
    if (song == byName.end()) {
      find(slotText + " names a song that is not on the disk", "remove the entry");
      // Cleared slots are closed up later by compactEntries.
      std::memset(fixed.slot(i), 0, kSlotSize);
      change = true;
      continue;
    }
    if (const auto first = seen.find(key); first != seen.end()) {
      find(slotText + " lists the song of entry " + number(first->second + 1) + " a second time",
           "remove the second entry");
      std::memset(fixed.slot(i), 0, kSlotSize);
      change = true;
      continue;
    }
    seen.emplace(key, i);
    if (song->second->bytes.size() < eseq::kHeaderSize) continue;  // named as a song's fault
    const eseq::ConstSongEntry header(song->second->bytes.data() + eseq::kSongEntryOffset);
    if (const std::string what = differences(entry, header); !what.empty()) {
      find(slotText + " differs from the song's header: " + what,
           "refresh the entry from the song");
      // The song's own entry replaces the slot; the name is then rewritten from the file name,
      // since the header's name field may differ.
      std::memcpy(fixed.slot(i), header.raw().data(), kSlotSize);
      textToShortName(song->second->name, nameField(eseq::SongEntry(fixed.slot(i))), plainText());
      change = true;
    }
  }
  if (gap) {
    find("empty slots stand between filled ones, the first is slot " + number(*gap + 1),
         "move the entries together");
    change = true;
  }
  const uint16_t counter = index.songCounter();
  // The counter holds one more than the number of songs (3 songs give 4); an empty index may also
  // hold 0.
  if (index.totalTicks() != sum || (counter != filled + 1 && !(counter == 0 && filled == 0))) {
    find("the totals say " + number(counter ? counter - 1 : 0) + " songs of " +
             durationText(index.totalTicks()) + ", the entries hold " + number(filled) + " of " +
             durationText(sum),
         "recompute the totals");
    change = true;
  }
  // A song missing from the index is reported without a remedy; the repair does not add it.
  for (const Song& s : songs)
    if (!seen.count(upper(s.name))) out.push_back({s.name, "the song is not in the index", ""});
  if (!change) return;
  // Totals are recomputed from the compacted entries, the counter starting at 1 so that it ends at
  // filled+1.
  compactEntries(fixed);
  uint32_t ticks = 0;
  uint16_t count = 1;
  for (size_t i = 0; i < kSlotCount && fixed.slotFilled(i); ++i, ++count)
    ticks += eseq::ConstSongEntry(fixed.slot(i)).songTicks();
  fixed.setTotalTicks(ticks);
  fixed.setSongCounter(count);
  // What lies beyond the 6144 bytes is not interpreted, and kept.
  std::vector<uint8_t> bytes(file);
  // file has at least kIndexSize bytes, so the fixed image fits over its start.
  std::copy(fixed.bytes.begin(), fixed.bytes.end(), bytes.begin());
  repaired = std::move(bytes);
}

}  // namespace

// An empty folder or "." gives the bare name. On Windows a folder ending in a separator or a drive
// colon is joined directly, so "A:" and "X.FIL" give "A:X.FIL".
std::string diskPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder == ".") return name;
  const char last = folder.back();
#ifdef _WIN32
  if (last == '\\' || last == '/' || last == ':') return folder + name;
  return folder + '\\' + name;
#else
  return last == '/' ? folder + name : folder + '/' + name;
#endif
}

// All repairs go to replaceTogether in a single call, each as a Replace change of the whole file.
files::Status writeRepairs(const files::FileOps& ops, const std::string& folder,
                           const DiskCheck& check) {
  std::vector<std::string> paths;
  paths.reserve(check.repairs.size());
  for (const auto& r : check.repairs) paths.push_back(diskPath(folder, r.name));
  std::vector<files::Change> changes;
  for (size_t i = 0; i < paths.size(); ++i)
    changes.push_back({files::ChangeKind::Replace, paths[i], check.repairs[i].bytes});
  return files::replaceTogether(ops, changes);
}

DiskCheck checkDisk(const files::FileOps& ops, const std::string& folder, const Volume* volume) {
  DiskCheck check;
  if (volume) {
    checkVolume(*volume, check.findings);
    // With no usable boot sector the folder is not read at all.
    if (volume->geometry().totalSectors == 0) return check;
  }

  std::vector<std::string> names;
  files::Error error = 0;
  // A folder that cannot be listed ends the check with a finding and a failure.
  if (!ops.listFolder(ops.ctx, folder.c_str(), names, error)) {
    check.findings.push_back(
        {"", "the folder cannot be listed: " + ops.errorText(ops.ctx, error), ""});
    check.failures.push_back({error, folder});
    return check;
  }
  // Sorting makes songs, and so their findings, follow name order.
  std::sort(names.begin(), names.end());
  std::vector<Song> songs;
  std::optional<std::vector<uint8_t>> indexFile;
  std::set<std::string> unreadable;  // upper-case names
  for (const std::string& name : names) {
    // The lock, journal and temporary files of a job (of a repair under
    // way, say) are the suite's, not the disk's.
    if (files::isOwnFile(name)) continue;
    const std::string path = diskPath(folder, name);
    files::FileInfo info;
    // Files whose info cannot be read, and anything that is not a regular file, are skipped
    // without a finding.
    if (!ops.info(ops.ctx, path.c_str(), info, error) || info.kind != files::Kind::Regular)
      continue;
    // A file the image cannot read has been named with its damage already.
    if (volume) {
      const auto* e = volume->find(name);
      if (e && !e->damage.empty()) {
        unreadable.insert(upper(name));
        continue;
      }
    }
    files::Block block;
    if (files::Status st = files::readWholeFile(ops, path, block); !st.ok()) {
      unreadable.insert(upper(name));
      check.findings.push_back(
          {name, "the file cannot be read: " + ops.errorText(ops.ctx, st.error), ""});
      check.failures.push_back(st);
      continue;
    }
    const auto bytes = block.bytes();
    // The index is recognised by its upper-cased name; any file not classified as a song is
    // otherwise ignored.
    if (upper(name) == kIndexFileName) {
      indexFile.emplace(bytes.begin(), bytes.end());
    } else if (eseq::classify(bytes) == eseq::FileKind::Song) {
      songs.push_back({name, {bytes.begin(), bytes.end()}});
    }
  }

  for (Song& song : songs) checkSong(song, check.findings);
  std::optional<std::vector<uint8_t>> index;
  if (indexFile) {
    checkIndex(*indexFile, songs, unreadable, check.findings, index);
  } else if (!songs.empty()) {
    check.findings.push_back(
        {kIndexFileName, "the disk has songs but no index, so the instrument lists none", ""});
  }
  // Only songs that checkSong changed become repairs, in name order, followed by the index.
  for (Song& song : songs)
    if (song.changed) check.repairs.push_back({song.name, std::move(song.bytes)});
  if (index) check.repairs.push_back({kIndexFileName, std::move(*index)});
  // A damaged image takes no change at all.
  if (volume && !volume->damage().empty()) {
    check.repairs.clear();
    for (Finding& f : check.findings) f.remedy.clear();
  }
  return check;
}

}  // namespace flopdex
