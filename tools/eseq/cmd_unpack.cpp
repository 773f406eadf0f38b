// eseq unpack: the songs of disks (images or folders) back as MIDI files,
// named by their place in the play list and their title.
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "commands.h"
#include "convert.h"
#include "diskindex.h"
#include "eseq.h"
#include "files.h"
#include "image_files.h"
#include "options.h"
#include "songlist.h"

namespace cli {

namespace {

constexpr char kUsage[] = "eseq unpack IMAGE|DIR... [-o DIR] [--songs] [-f]";

constexpr char kAbout[] =
    "Writes every song of a disk as a MIDI file named \"NN Title.mid\": NN its place\n"
    "in the play list from 01, then the songs the index does not list, by file\n"
    "name. Characters that file names cannot hold become '_'. With --songs the\n"
    "song files themselves are written (\"NN Title.FIL\"). Several disks go into a\n"
    "folder each, named after the disk's title. A song that cannot be converted is\n"
    "reported and the others go on; the exit code is then 1.";

struct UnpackArguments {
  std::vector<std::string_view> disks;
  OptionValue out, songs, force;
};

constexpr Option<UnpackArguments> kOptions[] = {
    {"-o", "", true, &UnpackArguments::out, nullptr, true, "DIR",
     "the folder the files go to (the current one by default)"},
    {"--songs", "", false, &UnpackArguments::songs, nullptr, false, "",
     "write the song files as they are, not MIDI files"},
    {"-f", "--force", false, &UnpackArguments::force, nullptr, false, "",
     "replace files that stand already"},
};

constexpr Syntax<UnpackArguments> kSyntax{.usage = kUsage,
                                          .options = kOptions,
                                          .operands = &UnpackArguments::disks,
                                          .minOperands = 1,
                                          .maxOperands = kAnyNumber,
                                          .about = kAbout};

bool isSongName(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = char(c >= 'a' && c <= 'z' ? c - 32 : c);
  return ext == ".FIL" &&
         !flopdex::sameFileName(name, flopdex::kIndexFileName, flopdex::plainText());
}

struct Entry {
  std::string file;   // as the folder lists it
  std::string title;  // from the index, or the song's own header
};

// The disk's songs in play order, then the others by name; its title.
bool diskSongs(const files::Place& place, const std::string& shown, std::vector<Entry>& out,
               std::string& diskTitle) {
  const files::FileOps& ops = *place.ops;
  std::vector<std::string> names;
  files::Error error = 0;
  if (!ops.listFolder(ops.ctx, place.path.c_str(), names, error))
    return fail(shown + ": " + ops.errorText(ops.ctx, error)), false;
  std::sort(names.begin(), names.end());
  std::vector<std::string> songs;
  for (const std::string& n : names)
    if (isSongName(n)) songs.push_back(n);
  const std::string folder = place.path.empty() || place.path == "." ? "" : place.path + "/";

  flopdex::DiskIndex index;
  bool indexed = false;
  std::vector<uint8_t> bytes(flopdex::kIndexSize);
  size_t got = 0;
  const std::string indexPath = folder + flopdex::kIndexFileName;
  files::FileInfo info;
  if (ops.info(ops.ctx, indexPath.c_str(), info, error) && info.kind == files::Kind::Regular) {
    if (const files::Status s =
            files::readFileStart(ops, indexPath, bytes.data(), bytes.size(), got);
        !s.ok())
      std::fprintf(stderr, "eseq: %s\n",
                   files::failureText(ops, "", s, files::Medium::Console).c_str());
    else {
      std::copy_n(bytes.begin(), got, index.bytes.begin());
      if (std::string damage = flopdex::indexDamage(index); !damage.empty())
        std::fprintf(stderr, "eseq: %s: %s: %s (its songs follow by name)\n", shown.c_str(),
                     flopdex::kIndexDamagedText, damage.c_str());
      else
        indexed = true;
    }
  }
  std::set<std::string> taken;
  const auto& text = flopdex::plainText();
  if (indexed) {
    diskTitle = flopdex::diskTitleText(index);
    for (size_t slot = 0; slot < flopdex::kSlotCount; ++slot) {
      if (!index.slotFilled(slot)) continue;
      const eseq::ConstSongEntry entry(index.slot(slot));
      const std::string name = flopdex::shortNameToText(flopdex::nameField(entry), text);
      for (const std::string& s : songs)
        if (!taken.count(s) && flopdex::sameFileName(s, name, text)) {
          taken.insert(s);
          out.push_back({s, flopdex::joinedTitle(entry)});
          break;
        }
    }
  }
  for (const std::string& s : songs) {
    if (taken.count(s)) continue;
    flopdex::HeaderBuffer header{};
    got = 0;
    std::string title;
    if (files::readFileStart(ops, folder + s, header.data(), header.size(), got).ok() &&
        got == header.size())
      title = flopdex::joinedTitle(eseq::ConstEseqHeader(header.data()).songEntry());
    out.push_back({s, title});
  }
  for (Entry& e : out) e.file = folder + e.file;
  return true;
}

// Writes one disk's songs into `to`; 0, or 1 when any song failed.
int unpackDisk(const UnpackArguments& a, const files::FileOps& host, const files::Place& place,
               const std::string& shown, const std::vector<Entry>& entries, const std::string& to) {
  int rc = 0;
  const files::FileOps& ops = *place.ops;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    const std::string songShown = place.image ? shown + "::" + e.file : e.file;
    std::string title = fileNameOf(e.title, false);
    if (title.empty()) {
      title = e.file.substr(e.file.find_last_of("/\\") + 1);
      title = fileNameOf(title.substr(0, title.find('.')), false);
    }
    char number[32];
    std::snprintf(number, sizeof number, "%02zu ", i + 1);
    const std::string out = joinPath(to, number + title + (a.songs ? ".FIL" : ".mid"));
    files::Block song;
    if (const files::Status s = files::readWholeFile(ops, e.file, song); !s.ok()) {
      std::fprintf(stderr, "eseq: %s: %s\n", songShown.c_str(),
                   ops.errorText(ops.ctx, s.error).c_str());
      rc = 1;
      continue;
    }
    std::vector<uint8_t> midi;
    std::span<const uint8_t> bytes = song.bytes();
    if (!a.songs) {
      const auto r = decodora::convertToVector(song.bytes(), midi);
      if (!r.ok()) {
        std::fprintf(stderr, "eseq: %s: %s\n", songShown.c_str(),
                     r.message() ? r.message() : decodora::kCorrupt);
        rc = 1;
        continue;
      }
      midi.resize(r.size);
      bytes = midi;
    }
    const files::Status s = files::createFile(host, out, bytes, a.force.has_value());
    if (s.error == files::kExists) {
      std::fprintf(stderr, "eseq: %s already exists (use --force to replace it)\n", out.c_str());
      rc = 1;
    } else if (!s.ok()) {
      std::fprintf(
          stderr, "eseq: %s\n",
          files::failureText(host, "Error writing file", s, files::Medium::Console).c_str());
      rc = 1;
    } else {
      std::printf("%s\n", out.c_str());
    }
  }
  return rc;
}

}  // namespace

int runUnpack(Args args, const files::FileOps& host) {
  UnpackArguments a;
  if (const auto rc = readArguments(args, kSyntax, a)) return *rc;
  const std::string outFolder(a.out.value_or(""));
  const bool several = a.disks.size() > 1;
  files::Places places(host);
  std::set<std::string> folders;
  int rc = 0;
  for (std::string_view disk : a.disks) {
    const std::string shown(disk);
    files::Place place;
    if (!openFolder(places, disk, place)) {
      rc = 1;
      continue;
    }
    std::vector<Entry> entries;
    std::string title;
    if (!diskSongs(place, shown, entries, title)) {
      rc = 1;
      continue;
    }
    std::string to = outFolder;
    if (several) {
      std::string name = fileNameOf(title, false);
      if (name.empty()) {
        name = shown.substr(
            shown.find_last_of("/\\") == std::string::npos ? 0 : shown.find_last_of("/\\") + 1);
        name = fileNameOf(name.substr(0, name.find_last_of('.')), true);
      }
      if (name.empty()) name = "DISK";
      std::string unique = name;
      for (int n = 2; folders.count(unique); ++n) unique = name + " (" + std::to_string(n) + ")";
      folders.insert(unique);
      to = joinPath(outFolder, unique);
    }
    if (!to.empty()) makeFolder(host, to);
    rc |= unpackDisk(a, host, place, shown, entries, to);
  }
  return rc;
}

}  // namespace cli
