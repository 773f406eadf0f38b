// eseq pack: MIDI files and songs onto as many disk images as they need,
// each with its play list, written together once every disk is complete.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
// The Windows C runtime spells isatty and fileno with a leading underscore; Progress uses these
// two macros to ask whether stderr is a terminal.
#define ESEQ_ISATTY _isatty
#define ESEQ_FILENO _fileno
#else
#include <unistd.h>
// Elsewhere the POSIX names from unistd.h serve the same check.
#define ESEQ_ISATTY isatty
#define ESEQ_FILENO fileno
#endif

#include "commands.h"
#include "diskindex.h"
#include "encode.h"
#include "eseq.h"
#include "fat12.h"
#include "files.h"
#include "indexops.h"
#include "options.h"
#include "packplan.h"
#include "songlist.h"

namespace cli {

namespace {

namespace fat12 = files::fat12;

constexpr char kUsage[] =
    "eseq pack [-o DIR] [--size 720K|1.44M] [--title TEXT] [--names indexed|plain]\n"
    "                 [--stick FILE] [--slot-sectors N] [--keep-going] [-f] INPUT...";

constexpr char kAbout[] =
    "Packs MIDI files and songs onto floppy images, in the order given, each disk\n"
    "with a PIANODIR.FIL that lists its songs in that order and is titled \"TITLE n/N\".\n"
    "INPUT is a MIDI file, a song, a folder (its MIDI files and songs by name) or a\n"
    "play list (.m3u or .txt: one path a line, # starts a comment). MIDI files are\n"
    "converted as eseq encode converts them. A disk takes songs while the next one\n"
    "fits and its index has a free slot, then the next disk starts.\n"
    "Images are named DSKA0000.IMG, DSKA0001.IMG, ... (indexed, the order the open\n"
    "firmware of USB floppy emulators reads), or TITLE-01.IMG, ... (plain). With\n"
    "--stick all disks go into one file, disk n at n x the slot (3200 sectors of\n"
    "512 bytes unless --slot-sectors says otherwise), for writing onto a stick whole.\n"
    "A file that cannot be converted, or a song larger than an empty disk, stops the\n"
    "pack before anything is written; with --keep-going such files are listed, the\n"
    "rest is packed, and the exit code is 1. Nothing is written until every disk is\n"
    "complete; existing files are replaced only with -f.";

// readArguments fills one OptionValue per option in kOptions. --keep-going and -f carry no value,
// so only their presence is tested. The operands, the INPUTs in the order given, land in inputs.
struct PackArguments {
  std::vector<std::string_view> inputs;
  OptionValue out, size, title, names, stick, slotSectors, keepGoing, force;
};

bool isSize(std::string_view v) { return v == "720K" || v == "1.44M"; }
bool isNames(std::string_view v) { return v == "indexed" || v == "plain"; }
// This is the same decimalValue call runPack makes to read N, so any value that passes here also
// gives runPack a number there.
bool isSlotSectors(std::string_view v) { return decimalValue(v, 7, 1, 4194303).has_value(); }

// The entries are positional, in Option's member order: name, second spelling, takesValue, field,
// accepts, once, value, help, and the message shown when accepts refuses a value.
constexpr Option<PackArguments> kOptions[] = {
    {"-o", "", true, &PackArguments::out, nullptr, true, "DIR",
     "the folder the images go to (the current one by default)"},
    {"--size", "", true, &PackArguments::size, isSize, true, "720K|1.44M",
     "the disks' size (1.44M when not given)", "the size is 720K or 1.44M"},
    {"--title", "", true, &PackArguments::title, nullptr, true, "TEXT",
     "the disks' title (the first folder's name when not given)"},
    {"--names", "", true, &PackArguments::names, isNames, true, "indexed|plain",
     "DSKA0000.IMG, ... (the default) or TITLE-01.IMG, ...", "the names are indexed or plain"},
    {"--stick", "", true, &PackArguments::stick, nullptr, true, "FILE",
     "every disk into one stick file, at fixed slots"},
    {"--slot-sectors", "", true, &PackArguments::slotSectors, isSlotSectors, true, "N",
     "--stick: sectors per slot (3200)", "N is a number of sectors"},
    {"--keep-going", "", false, &PackArguments::keepGoing, nullptr, false, "",
     "pack what can be packed, listing what cannot"},
    {"-f", "--force", false, &PackArguments::force, nullptr, false, "",
     "replace images that stand already"},
};

constexpr Syntax<PackArguments> kSyntax{.usage = kUsage,
                                        .options = kOptions,
                                        .operands = &PackArguments::inputs,
                                        .minOperands = 1,
                                        .maxOperands = kAnyNumber,
                                        .about = kAbout};

constexpr uint32_t kSectorBytes = 512;
// The default stick slot is 3200 × 512 = 1,638,400 bytes. That is enough for a 1.44M disk (2880
// sectors), and runPack refuses any slot smaller than the chosen disk.
constexpr uint32_t kStickSlotSectors = 3200;
// gather refuses a play list met at this depth, so lists can nest eight levels, counting the top
// one.
constexpr int kMaxListDepth = 8;  // play lists naming play lists

// Returns the text from the last dot, lower-cased in ASCII, or empty when there is no dot or the
// dot lies in a folder part. For example, "A/B.MID" gives ".mid", and "v2.0/track" gives "".
std::string lowerExtension(std::string_view path) {
  const size_t dot = path.find_last_of('.');
  const size_t sep = path.find_last_of("/\\");
  if (dot == std::string_view::npos || (sep != std::string_view::npos && sep > dot)) return {};
  std::string ext(path.substr(dot));
  for (char& c : ext) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return ext;
}

// On Windows, a leading slash or backslash counts as absolute, and so does any colon in the second
// place, as in "C:x". Such lines in a play list are then not joined to the list's folder.
bool isAbsolute(std::string_view path) {
#ifdef _WIN32
  return (!path.empty() && (path[0] == '\\' || path[0] == '/')) ||
         (path.size() > 1 && path[1] == ':');
#else
  return !path.empty() && path[0] == '/';
#endif
}

// Keeps the trailing separator so that base + name joins directly. "a/b/list.m3u" gives "a/b/",
// and a bare "list.m3u" gives "", so relative names then resolve from the current folder.
std::string folderOf(std::string_view path) {
  const size_t sep = path.find_last_of("/\\");
  return sep == std::string_view::npos ? std::string() : std::string(path.substr(0, sep + 1));
}

// The last part of a folder's path, "." and ".." resolved.
std::string folderName(const std::string& path) {
  // Errors from absolute are ignored. The normalized path decides the name: "/x/y/." becomes
  // "/x/y/", which has no filename, so its parent "/x/y" gives "y". "/x/y/.." gives "x".
  std::error_code ec;
  auto p = std::filesystem::absolute(path.empty() ? "." : path, ec).lexically_normal();
  if (!p.has_filename()) p = p.parent_path();
  return p.filename().string();
}

// Collects rather than stops: every input is walked, and each problem becomes one failures line.
// This lets runPack report all of them together. firstFolder keeps the name of the first folder
// input met, for the default title.
struct Gathered {
  std::vector<std::string> files;
  std::vector<std::string> openLists;  // the play lists being read, outermost first
  std::vector<std::string> failures;   // "PATH: reason"
  std::string firstFolder;
};

void gather(const files::FileOps& ops, const std::string& path, int depth, Gathered& g) {
  files::FileInfo info;
  files::Error error = 0;
  if (!ops.info(ops.ctx, path.c_str(), info, error))
    return g.failures.push_back(path + ": " + ops.errorText(ops.ctx, error));
  if (info.kind == files::Kind::Missing)
    return g.failures.push_back(path + ": " + ops.errorText(ops.ctx, files::kNotFound));
  if (info.kind == files::Kind::Folder) {
    if (g.firstFolder.empty()) g.firstFolder = folderName(path);
    std::vector<std::string> names;
    if (!ops.listFolder(ops.ctx, path.c_str(), names, error))
      return g.failures.push_back(path + ": " + ops.errorText(ops.ctx, error));
    // std::sort compares bytes, so "b.mid" sorts after "C.mid".
    std::sort(names.begin(), names.end());
    std::string base = path;
    if (base.back() != '/' && base.back() != '\\') base += '/';
    for (const std::string& name : names) {
      const std::string ext = lowerExtension(name);
      if (ext != ".mid" && ext != ".midi" && ext != ".fil") continue;
      if (flopdex::sameFileName(name, flopdex::kIndexFileName, flopdex::plainText())) continue;
      g.files.push_back(base + name);
    }
    return;
  }
  const std::string ext = lowerExtension(path);
  if (ext != ".m3u" && ext != ".txt") return g.files.push_back(path);
  if (depth >= kMaxListDepth)
    return g.failures.push_back(path + ": play lists name each other too deep");
  // openLists holds only the chain of lists being read, so only a real cycle is refused. A list
  // named twice by sibling lists is read twice, and its songs are gathered twice.
  if (std::find(g.openLists.begin(), g.openLists.end(), path) != g.openLists.end())
    return g.failures.push_back(path + ": the play list names itself");
  files::Block list;
  if (const files::Status s = files::readWholeFile(ops, path, list); !s.ok())
    return g.failures.push_back(files::failureText(ops, "", s, files::Medium::Console));
  const std::string text(reinterpret_cast<const char*>(list.bytes().data()), list.size);
  const std::string base = folderOf(path);
  size_t start = 0;
  // A last line without '\n' ends at text.size(). A final newline adds no empty line, since start
  // then equals text.size().
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.pop_back();
    size_t lead = 0;
    while (lead < line.size() && (line[lead] == ' ' || line[lead] == '\t')) ++lead;
    line.erase(0, lead);
    // The UTF-8 byte order mark is dropped from any line once leading blanks are gone, not only
    // from the first line.
    if (line.size() >= 3 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    if (line.empty() || line[0] == '#') continue;
    // The list stays on openLists only while the files its line names are gathered, which keeps
    // the cycle test to the current chain.
    g.openLists.push_back(path);
    gather(ops, isAbsolute(line) ? line : base + line, depth + 1, g);
    g.openLists.pop_back();
  }
}

// bytes is the full song as it will be written. makeDisk empties it once the song is on a disk
// image.
struct Song {
  std::string source;
  std::string name;  // 8.3, as Encodora names it
  std::vector<uint8_t> bytes;
};

// A song's bytes and name from a MIDI file or a song; the reason otherwise.
std::string loadSong(const files::FileOps& ops, const std::string& path, Song& song) {
  song.source = path;
  files::Block in;
  if (const files::Status s = files::readWholeFile(ops, path, in); !s.ok())
    return files::failureText(ops, "", s, files::Medium::Console);
  // A song keeps its bytes as they are; anything else goes through the MIDI converter.
  const bool isSong = eseq::classify(in.bytes()) == eseq::FileKind::Song;
  encodora::OutputName name;
  // A song is named as the MIDI file of its name would be.
  const std::string named = isSong ? path + ".mid" : path;
  if (const char* m = encodora::makeOutputName(named, ".FIL", ":\\/", encodora::asciiUpperCase,
                                               decodeArgumentName, name))
    return path + ": " + m;
  song.name = name.name();
  if (isSong) {
    // Later code copies the header out of the first bytes, so a song too short for its header is
    // refused here. Converted output is not checked this way.
    if (in.size < eseq::kHeaderSize) return path + ": " + "the song is shorter than its header";
    song.bytes.assign(in.bytes().begin(), in.bytes().end());
    return {};
  }
  const auto r = encodora::convertToVector(in.bytes(), song.name, song.bytes);
  if (!r.ok()) return path + ": " + (r.message() ? r.message() : encodora::kNoMemory);
  // Only the r.size bytes the conversion reports are kept.
  song.bytes.resize(r.size);
  return {};
}

// Shows "converting done/total" on one stderr line, rewritten with '\r'. It is on only for 50 or
// more files and when stderr is a terminal. Updates come at every 16th file and at the last, so
// 100 files show 16, 32, … 96, 100.
class Progress {
 public:
  explicit Progress(size_t total)
      : total_(total), on_(total >= 50 && ESEQ_ISATTY(ESEQ_FILENO(stderr))) {}
  void at(size_t done, const char* what) {
    if (on_ && (done % 16 == 0 || done == total_))
      std::fprintf(stderr, "\r%s %zu/%zu ", what, done, total_);
  }
  void end() {
    // Blanks 40 columns and returns the cursor, so the following messages start on a clean line.
    if (on_) std::fprintf(stderr, "\r%*s\r", 40, "");
  }

 private:
  size_t total_;
  bool on_;
};

// One disk's finished image and the figures for the summary table: song count, total ticks of its
// index, and free bytes left on the volume.
struct Disk {
  std::string file;
  std::vector<uint8_t> image;
  size_t songs = 0;
  uint32_t ticks = 0;
  uint64_t free = 0;
};

// One disk's image: its songs under names distinct on the disk, then its
// index. False, with the reason, when the volume refuses a file.
bool makeDisk(std::vector<Song>& songs, const std::vector<size_t>& order, fat12::Size size,
              const std::string& title, uint16_t date, uint16_t time, uint32_t serial, Disk& disk,
              std::string& why) {
  // Songs are written in the plan's order, each after its index entry is added. The index file is
  // written last, so it holds every entry, and it must still find room. Any refused write stops
  // the disk with why set, and nothing is written to real files.
  const auto& text = flopdex::plainText();
  fat12::Volume volume;
  volume.open(fat12::newImage(size, "", serial, date, time));
  flopdex::DiskIndex index;
  flopdex::newIndex(index);
  flopdex::setDiskTitle(index, title);
  // No song may take the index's name.
  std::vector<std::string> given{flopdex::kIndexFileName};
  for (size_t i : order) {
    Song& song = songs[i];
    encodora::OutputName name;
    std::snprintf(name.path, sizeof name.path, "%s", song.name.c_str());
    if (const char* m = encodora::claimOutputName(name, given, [](const char*) { return false; })) {
      why = song.source + ": " + m;
      return false;
    }
    flopdex::HeaderBuffer header;
    // addEntry reads the song's header from a copy of its first header.size() bytes.
    std::copy_n(song.bytes.begin(), header.size(), header.begin());
    flopdex::addEntry(index, header, name.name(), text);
    // The song names itself as the disk does.
    std::copy_n(header.begin() + eseq::kSongEntryOffset, flopdex::kShortNameSize,
                song.bytes.begin() + eseq::kSongEntryOffset);
    uint64_t needed = 0, free = 0;
    if (volume.write(name.name(), song.bytes, fat12::kAttrArchive, date, time, needed, free) !=
        fat12::Result::Ok) {
      why = song.source + ": " + name.name() + " does not fit on the disk";
      return false;
    }
    // After this swap songs[i].bytes is empty, so a song can be placed on one disk only.
    std::vector<uint8_t>().swap(song.bytes);  // the image holds it now
    ++disk.songs;
  }
  uint64_t needed = 0, free = 0;
  if (volume.write(flopdex::kIndexFileName, index.bytes, fat12::kAttrArchive, date, time, needed,
                   free) != fat12::Result::Ok) {
    why = std::string(flopdex::kIndexFileName) + " does not fit on the disk";
    return false;
  }
  // These figures are taken only after the index is written, so free counts the index file's space
  // as used.
  disk.ticks = index.totalTicks();
  disk.free = volume.freeBytes();
  disk.image = volume.image();
  return true;
}

}  // namespace

// Reads and checks the options, then gathers inputs, converts them and plans the disks. Next it
// builds every image in memory, checks existing targets, and writes all files in one
// replaceTogether call. Any failure before that call leaves the disk untouched.
int runPack(Args args, const files::FileOps& ops) {
  PackArguments a;
  if (const auto rc = readArguments(args, kSyntax, a)) return *rc;
  if (a.slotSectors && !a.stick)
    return usageError("--slot-sectors belongs with --stick", kSyntax.usage);
  const fat12::Size size =
      a.size.value_or("1.44M") == "720K" ? fat12::Size::k720K : fat12::Size::k1440K;
  // 1440 or 2880 sectors of 512 bytes: 737,280 or 1,474,560 bytes.
  const uint32_t diskSectors = size == fat12::Size::k720K ? 1440 : 2880;
  const uint32_t slotSectors =
      a.slotSectors ? *decimalValue(*a.slotSectors, 7, 1, 4194303) : kStickSlotSectors;
  // For example, --slot-sectors 2000 is refused with 1.44M disks but accepted with 720K ones.
  if (slotSectors < diskSectors)
    return usageError("a slot of " + std::to_string(slotSectors) +
                          " sectors cannot hold a disk of " + std::to_string(diskSectors),
                      kSyntax.usage);

  Gathered g;
  for (std::string_view input : a.inputs) gather(ops, std::string(input), 0, g);

  std::vector<Song> songs;
  songs.reserve(g.files.size());
  Progress progress(g.files.size());
  for (const std::string& path : g.files) {
    Song song;
    if (std::string why = loadSong(ops, path, song); !why.empty())
      g.failures.push_back(std::move(why));
    else
      songs.push_back(std::move(song));
    progress.at(songs.size() + g.failures.size(), "converting");
  }
  progress.end();

  // planDisks returns the song indexes for each disk, in order, and lists songs that no empty disk
  // could hold. These are reported with the room an empty disk gives its songs.
  const flopdex::DiskRoom room = flopdex::roomOf(size);
  std::vector<uint64_t> sizes;
  for (const Song& s : songs) sizes.push_back(s.bytes.size());
  const flopdex::PackPlan plan = flopdex::planDisks(sizes, room);
  for (size_t i : plan.tooLarge)
    g.failures.push_back(songs[i].source + ": the song (" + std::to_string(sizes[i]) +
                         " bytes) is larger than an empty disk holds (" +
                         std::to_string(uint64_t(room.songClusters()) * room.clusterBytes) +
                         " bytes)");

  // Every failure, from gathering, converting or planning, is printed before the decision to stop
  // or go on.
  for (const std::string& f : g.failures) std::fprintf(stderr, "eseq: %s\n", f.c_str());
  if (!g.failures.empty() && !a.keepGoing)
    return fail("nothing was packed (--keep-going packs the rest)");
  // This also covers --keep-going when every input failed.
  if (plan.disks.empty()) return fail("no songs to pack");

  std::string title(a.title.value_or(""));
  if (!a.title) {
    // g.files.front() is safe here: a non-empty plan means at least one song, and so at least one
    // gathered file. For a bare "song.mid" the folder is "", and folderName gives the current
    // folder's name.
    title = g.firstFolder.empty() ? folderName(folderOf(g.files.front())) : g.firstFolder;
    if (title.empty()) title = "SONGS";
  }

  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  // Without a local time, the disks get the earliest date a DOS date can hold and midnight.
  const uint16_t date =
      local ? fat12::dosDate(local->tm_year + 1900, local->tm_mon + 1, local->tm_mday)
            : fat12::dosDate(1980, 1, 1);
  const uint16_t time =
      local ? fat12::dosTime(local->tm_hour, local->tm_min, local->tm_sec) : uint16_t(0);

  const size_t count = plan.disks.size();
  std::vector<Disk> disks(count);
  const std::string outFolder(a.out.value_or(""));
  const bool plain = a.names.value_or("indexed") == "plain";
  std::string titleFile = fileNameOf(title, true);
  if (titleFile.empty()) titleFile = "DISK";
  for (size_t n = 0; n < count; ++n) {
    Disk& disk = disks[n];
    char file[32];
    // With 3 disks titled JAZZ, plain names give JAZZ-01.IMG to JAZZ-03.IMG, counting from 1.
    // Indexed names give DSKA0000.IMG to DSKA0002.IMG, counting from 0. Each disk's title is "JAZZ
    // 1/3" and so on.
    if (plain)
      std::snprintf(file, sizeof file, "-%02zu.IMG", n + 1);
    else
      std::snprintf(file, sizeof file, "DSKA%04zu.IMG", n);
    disk.file = plain ? titleFile + file : std::string(file);
    const std::string diskTitle = title + " " + std::to_string(n + 1) + "/" + std::to_string(count);
    std::string why;
    // The multiplier is odd, so disks made in the same second still get distinct volume serials. A
    // failure on any disk stops the pack before anything is written.
    if (!makeDisk(songs, plan.disks[n], size, diskTitle, date, time,
                  uint32_t(now) ^ uint32_t(n * 0x9E3779B9u), disk, why))
      return fail(why);
  }

  std::vector<uint8_t> stick;
  std::vector<files::Change> changes;
  // Disk n starts at n × slotBytes, and the rest of each slot stays zero. With the default slot, 3
  // disks make a 4,915,200-byte file, with disk 1 at byte 1,638,400. The stick path is used as
  // given; -o does not apply to it.
  if (a.stick) {
    const uint64_t slotBytes = uint64_t(slotSectors) * kSectorBytes;
    stick.assign(slotBytes * count, 0);
    for (size_t n = 0; n < count; ++n)
      std::copy(disks[n].image.begin(), disks[n].image.end(),
                stick.begin() + std::ptrdiff_t(n * slotBytes));
    changes.push_back({files::ChangeKind::Create, std::string(*a.stick), stick});
  } else {
    for (const Disk& disk : disks)
      changes.push_back({files::ChangeKind::Create, joinPath(outFolder, disk.file), disk.image});
  }
  if (!outFolder.empty() && !a.stick) makeFolder(ops, outFolder);
  // Every target is checked before anything is written. A missing file stays a Create. An existing
  // one stops the pack unless -f turns it into a Replace. A failed query stops the pack too.
  for (files::Change& change : changes) {
    files::FileInfo info;
    files::Error error = 0;
    if (!ops.info(ops.ctx, change.path.c_str(), info, error))
      return fail(change.path + ": " + ops.errorText(ops.ctx, error));
    if (info.kind == files::Kind::Missing) continue;
    if (!a.force) return fail(change.path + " already exists (use --force to replace it)");
    change.kind = files::ChangeKind::Replace;
  }
  if (const files::Status s = files::replaceTogether(ops, changes); !s.ok())
    return fail(files::failureText(ops, "Error writing file", s, files::Medium::Console));

  std::printf("%-16s %5s %9s %10s\n", "DISK", "SONGS", "TIME", "FREE");
  size_t total = 0;
  for (size_t n = 0; n < count; ++n) {
    const Disk& d = disks[n];
    // On a stick, disks are shown by slot number from 0, the n that multiplies the slot size.
    const std::string name = a.stick ? std::string(*a.stick) + " #" + std::to_string(n) : d.file;
    std::printf("%-16s %5zu %9s %10llu\n", name.c_str(), d.songs,
                flopdex::durationText(d.ticks).c_str(), static_cast<unsigned long long>(d.free));
    total += d.songs;
  }
  std::printf("%zu songs on %zu disk%s\n", total, count, count == 1 ? "" : "s");
  // With --keep-going, the disks are written but the exit code still reports that some inputs were
  // left out.
  return g.failures.empty() ? 0 : 1;
}

}  // namespace cli
