/*
 * Lists a disk folder's song files in play order and writes each one out as a MIDI file or as a
 * copy of itself. listDiskSongs sorts the folder's ".FIL" names, leaving out the index file. When
 * the index reads without damage, it matches those names to the filled slots first, then appends
 * the rest by name with titles taken from their headers. unpackSongs numbers that list from 1,
 * names each output through unpackedName and fileNameOf, and converts or copies the bytes.
 * writeOutput then decides whether an output that already exists is kept, refused or replaced, and
 * each outcome reaches the callback as it ends.
 */
#include "unpack.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "convert.h"
#include "diskcheck.h"
#include "diskindex.h"
#include "eseq.h"
#include "songlist.h"

namespace flopdex {

namespace {

bool isSongName(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  // Only ASCII letters are raised, so ".fil" and ".Fil" both match ".FIL".
  for (char& c : ext) c = char(c >= 'a' && c <= 'z' ? c - 32 : c);
  return ext == ".FIL" && !sameFileName(name, kIndexFileName, plainText());
}

// The index of the disk, when it has one that can be followed.
bool readIndex(const files::FileOps& ops, const std::string& folder, DiskSongs& out,
               DiskIndex& index) {
  const std::string path = diskPath(folder, kIndexFileName);
  files::FileInfo info;
  files::Error error = 0;
  // A missing index, or one that is not a regular file, returns false without setting
  // indexFailure, so the songs simply follow by name.
  if (!ops.info(ops.ctx, path.c_str(), info, error) || info.kind != files::Kind::Regular)
    return false;
  size_t got = 0;
  std::vector<uint8_t> bytes(kIndexSize);
  if (const files::Status s = files::readFileStart(ops, path, bytes.data(), bytes.size(), got);
      !s.ok()) {
    out.indexFailure = s;
    return false;
  }
  // Only the bytes read are copied; indexDamage then judges the whole block.
  std::copy_n(bytes.begin(), got, index.bytes.begin());
  out.indexDamage = indexDamage(index);
  return out.indexDamage.empty();
}

}  // namespace

files::Status listDiskSongs(const files::FileOps& ops, const std::string& folder, DiskSongs& out) {
  std::vector<std::string> names;
  files::Error error = 0;
  if (!ops.listFolder(ops.ctx, folder.c_str(), names, error)) return {error, folder};
  // The sort gives the by-name order used for songs the index does not list.
  std::sort(names.begin(), names.end());
  std::vector<std::string> songs;
  for (const std::string& n : names)
    if (isSongName(n)) songs.push_back(n);

  const TextConv& text = plainText();
  std::set<std::string> taken;
  DiskIndex index;
  if (readIndex(ops, folder, out, index)) {
    out.title = diskTitleText(index);
    for (size_t slot = 0; slot < kSlotCount; ++slot) {
      if (!index.slotFilled(slot)) continue;
      const eseq::ConstSongEntry entry(index.slot(slot));
      const std::string name = shortNameToText(nameField(entry), text);
      // Each file is matched at most once, to the first slot naming it; a slot whose name matches
      // no file adds nothing.
      for (const std::string& s : songs)
        if (!taken.count(s) && sameFileName(s, name, text)) {
          taken.insert(s);
          out.songs.push_back({s, joinedTitle(entry)});
          break;
        }
    }
  }
  for (const std::string& s : songs) {
    if (taken.count(s)) continue;
    HeaderBuffer header{};
    size_t got = 0;
    std::string title;
    // An unreadable or short header leaves the title empty, but the song is still listed.
    if (files::readFileStart(ops, diskPath(folder, s), header.data(), header.size(), got).ok() &&
        got == header.size())
      title = joinedTitle(eseq::ConstEseqHeader(header.data()).songEntry());
    out.songs.push_back({s, title});
  }
  return {};
}

std::string fileNameOf(std::string_view text, bool keepNonAscii) {
  std::string out;
  for (unsigned char c : text) {
    if (c == 0) break;
    const bool refused = c < 0x20 || c == 0x7F || (c > 0x7F && !keepNonAscii) ||
                         std::string_view("<>:\"/\\|?*").find(char(c)) != std::string_view::npos;
    out += refused ? '_' : char(c);
  }
  while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  const size_t lead = out.find_first_not_of(' ');
  return lead == std::string::npos ? std::string() : out.substr(lead);
}

std::string unpackedName(size_t number, const DiskSong& song, bool asSong) {
  std::string title = fileNameOf(song.title, false);
  // Example: an empty title and the name "SONG01.FIL" give "SONG01"; a name without '.' is used
  // whole, since find returns npos.
  if (title.empty()) title = fileNameOf(song.name.substr(0, song.name.find('.')), false);
  char prefix[32];
  // Example: 3 gives "03 " and 123 gives "123 "; the width is a minimum.
  std::snprintf(prefix, sizeof prefix, "%02zu ", number);
  return prefix + title + (asSong ? ".FIL" : ".mid");
}

namespace {

files::Status writeOutput(const UnpackTarget& target, const std::string& out,
                          std::span<const uint8_t> bytes, UnpackEnd& end) {
  const files::FileOps& ops = *target.ops;
  // end is set before each createFile, so any failing write is reported as WriteFailed.
  end = UnpackEnd::WriteFailed;
  files::Status s = files::createFile(ops, out, bytes, false);
  // Any result other than kExists, success included, returns at once; the caller turns success
  // into Saved.
  if (s.error != files::kExists) return s;
  end = UnpackEnd::Exists;
  // Without ask, the existing output stays and the kExists status is returned with end Exists.
  if (!target.ask) return s;
  files::FileInfo info;
  files::Error error = 0;
  // A read-only file is refused, not asked about.
  if (ops.info(ops.ctx, out.c_str(), info, error) && info.kind == files::Kind::Regular &&
      info.readOnly) {
    end = UnpackEnd::WriteFailed;
    return {files::kReadOnly, out};
  }
  if (!target.ask(out)) {
    end = UnpackEnd::Declined;
    return s;
  }
  end = UnpackEnd::WriteFailed;
  return files::createFile(ops, out, bytes, true);
}

}  // namespace

size_t unpackSongs(const files::FileOps& disk, const std::string& folder,
                   const std::vector<DiskSong>& songs, const UnpackTarget& target,
                   const std::function<void(const UnpackOutcome&)>& each) {
  size_t saved = 0;
  for (size_t i = 0; i < songs.size(); ++i) {
    UnpackOutcome o;
    o.songPath = diskPath(folder, songs[i].name);
    o.outPath = target.folder + unpackedName(i + 1, songs[i], target.asSongs);
    files::Block song;
    std::vector<uint8_t> midi;
    if (files::Status s = files::readWholeFile(disk, o.songPath, song); !s.ok()) {
      o.end = UnpackEnd::ReadFailed;
      o.status = s;
    } else {
      std::span<const uint8_t> bytes = song.bytes();
      if (!target.asSongs) {
        const auto r = decodora::convertToVector(song.bytes(), midi);
        if (!r.ok()) {
          o.end = UnpackEnd::BadSong;
          o.badSong = r.message() ? r.message() : decodora::kCorrupt;
        } else {
          // The converter's result size trims the vector to the MIDI bytes actually produced.
          midi.resize(r.size);
          bytes = midi;
        }
      }
      // o.end is still its default Saved here unless conversion failed.
      if (o.end != UnpackEnd::BadSong) {
        o.status = writeOutput(target, o.outPath, bytes, o.end);
        if (o.status.ok()) o.end = UnpackEnd::Saved;
      }
    }
    // The bool adds 1 only for a Saved outcome.
    saved += o.ok();
    if (each) each(o);
  }
  return saved;
}

}  // namespace flopdex
