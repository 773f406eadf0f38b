// eseq unpack: the songs of disks (images or folders) back as MIDI files,
// named by their place in the play list and their title.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "commands.h"
#include "diskindex.h"
#include "files.h"
#include "image_files.h"
#include "options.h"
#include "unpack.h"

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

// The fields are positional here: name, alias, takesValue, field, accepts, once, value, help. Only
// -o takes a value, and it may appear once.
constexpr Option<UnpackArguments> kOptions[] = {
    {"-o", "", true, &UnpackArguments::out, nullptr, true, "DIR",
     "the folder the files go to (the current one by default)"},
    {"--songs", "", false, &UnpackArguments::songs, nullptr, false, "",
     "write the song files as they are, not MIDI files"},
    {"-f", "--force", false, &UnpackArguments::force, nullptr, false, "",
     "replace files that stand already"},
};

// At least one disk must be named, and there is no upper limit.
constexpr Syntax<UnpackArguments> kSyntax{.usage = kUsage,
                                          .options = kOptions,
                                          .operands = &UnpackArguments::disks,
                                          .minOperands = 1,
                                          .maxOperands = kAnyNumber,
                                          .about = kAbout};

// Writes one disk's songs into `to`; 0, or 1 when any song failed.
int unpackDisk(const UnpackArguments& a, const files::FileOps& host, const files::Place& place,
               const std::string& shown, const std::vector<flopdex::DiskSong>& songs,
               const std::string& to) {
  int rc = 0;
  // ask stays null unless --force is given. With --force, ask answers yes to every existing file,
  // so each one is replaced.
  flopdex::UnpackTarget target{&host, joinPath(to, ""), a.songs.has_value(), nullptr};
  if (a.force) target.ask = [](const std::string&) { return true; };
  const files::FileOps& ops = *place.ops;
  // The callback runs once per song. Saved returns early; every other end falls through to set rc
  // to 1, so the other songs still go on.
  flopdex::unpackSongs(ops, place.path, songs, target, [&](const flopdex::UnpackOutcome& o) {
    // A song inside an image is shown as the image's name, "::", and its path within the image.
    const std::string songShown = place.image ? shown + "::" + o.songPath : o.songPath;
    switch (o.end) {
      case flopdex::UnpackEnd::Saved:
        std::printf("%s\n", o.outPath.c_str());
        return;
      case flopdex::UnpackEnd::ReadFailed:
        std::fprintf(stderr, "eseq: %s: %s\n", songShown.c_str(),
                     ops.errorText(ops.ctx, o.status.error).c_str());
        break;
      case flopdex::UnpackEnd::BadSong:
        std::fprintf(stderr, "eseq: %s: %s\n", songShown.c_str(), o.badSong);
        break;
      // An existing file and a declined replacement get the same message and hint.
      case flopdex::UnpackEnd::Exists:
      case flopdex::UnpackEnd::Declined:
        std::fprintf(stderr, "eseq: %s already exists (use --force to replace it)\n",
                     o.outPath.c_str());
        break;
      case flopdex::UnpackEnd::WriteFailed:
        std::fprintf(
            stderr, "eseq: %s\n",
            files::failureText(host, "Error writing file", o.status, files::Medium::Console)
                .c_str());
        break;
    }
    rc = 1;
  });
  return rc;
}

}  // namespace

int runUnpack(Args args, const files::FileOps& host) {
  UnpackArguments a;
  if (const auto rc = readArguments(args, kSyntax, a)) return *rc;
  const std::string outFolder(a.out.value_or(""));
  // With more than one disk, each disk's files go into a subfolder of its own under the -o folder.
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
    flopdex::DiskSongs songs;
    // A disk that cannot be listed fails only itself; rc records it and the next disk is tried.
    if (const files::Status st = flopdex::listDiskSongs(*place.ops, place.path, songs); !st.ok()) {
      rc |= fail(shown + ": " + place.ops->errorText(place.ops->ctx, st.error));
      continue;
    }
    // A failed or damaged index is only a warning, and the disk's songs are still unpacked.
    if (!songs.indexFailure.ok())
      std::fprintf(
          stderr, "eseq: %s\n",
          files::failureText(*place.ops, "", songs.indexFailure, files::Medium::Console).c_str());
    else if (!songs.indexDamage.empty())
      std::fprintf(stderr, "eseq: %s: %s: %s (its songs follow by name)\n", shown.c_str(),
                   flopdex::kIndexDamagedText, songs.indexDamage.c_str());
    const std::string& title = songs.title;
    std::string to = outFolder;
    if (several) {
      // The folder name comes from the disk's title. If that gives nothing, the operand's last
      // path part without its extension is used (e.g. "img/a.b.img" gives "a.b"), and "DISK" is
      // the last resort.
      std::string name = fileNameOf(title, false);
      if (name.empty()) {
        name = shown.substr(
            shown.find_last_of("/\\") == std::string::npos ? 0 : shown.find_last_of("/\\") + 1);
        name = fileNameOf(name.substr(0, name.find_last_of('.')), true);
      }
      if (name.empty()) name = "DISK";
      std::string unique = name;
      // Repeated names get a counter: "Jazz", then "Jazz (2)", "Jazz (3)".
      for (int n = 2; folders.count(unique); ++n) unique = name + " (" + std::to_string(n) + ")";
      folders.insert(unique);
      to = joinPath(outFolder, unique);
    }
    // No folder is made for an empty path, which means the current folder.
    if (!to.empty()) makeFolder(host, to);
    // OR-ing keeps rc at 1 once any disk or song has failed.
    rc |= unpackDisk(a, host, place, shown, songs.songs, to);
  }
  return rc;
}

}  // namespace cli
