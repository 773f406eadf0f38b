// eseq image new | list | put | get | rm: FAT12 floppy images made, listed
// and filled from the command line. Every change to an image is made on
// its copy in memory and then replaces the image file in one step, so a
// call that fails (a name that is no 8.3 name, a disk that is full)
// leaves the image as it was.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "fat12.h"
#include "files.h"
#include "image_files.h"
#include "options.h"

namespace cli {

namespace {

// One line per action; refuse in runImage passes it to usageError.
constexpr char kUsage[] =
    "eseq image new DISK.IMG [--size 720K|1.44M] [--label NAME] [-f]\n"
    "       eseq image list DISK.IMG\n"
    "       eseq image put DISK.IMG FILE... [-f]\n"
    "       eseq image get DISK.IMG NAME... [-o DIR] [-f]\n"
    "       eseq image rm DISK.IMG NAME...";

constexpr char kAbout[] =
    "FAT12 floppy images, as a USB floppy emulator or a diskette drive takes them.\n"
    "  new   makes a blank image: 1.44M (the default) or 720K, with a volume label\n"
    "        when one is given; an existing file is replaced only with -f\n"
    "  list  the label, then each file of the root (name, size, time, attributes),\n"
    "        then the free bytes\n"
    "  put   copies files into the image's root under their own names, which must\n"
    "        be 8.3 names; a file there is replaced only with -f\n"
    "  get   copies files of the image's root into DIR (the current folder by\n"
    "        default); a file there is replaced only with -f\n"
    "  rm    removes files from the image's root\n"
    "Every change is made whole or not at all. Other commands reach files in an\n"
    "image as DISK.IMG::NAME, and take DISK.IMG where they take a folder.";

// operands[0] is the action and operands[1] the image path; the rest are names. runImage checks
// which options suit which action.
struct ImageArguments {
  std::vector<std::string_view> operands;  // the action, the image, the names
  OptionValue size, label, out, force;
};

// The check behind --size: only these two spellings pass, and anything else gets the option's
// error text "the size is 720K or 1.44M".
bool isSize(std::string_view v) { return v == "720K" || v == "1.44M"; }

constexpr Option<ImageArguments> kOptions[] = {
    {"--size", "", true, &ImageArguments::size, isSize, true, "720K|1.44M",
     "new: the image's size (1.44M when not given)", "the size is 720K or 1.44M"},
    {"--label", "", true, &ImageArguments::label, nullptr, true, "NAME",
     "new: the volume label, up to 11 characters"},
    {"-o", "", true, &ImageArguments::out, nullptr, true, "DIR", "get: the folder the files go to"},
    {"-f", "--force", false, &ImageArguments::force, nullptr, false, "",
     "new, put, get: replace a file that stands already"},
};

constexpr Syntax<ImageArguments> kSyntax{.usage = kUsage,
                                         .options = kOptions,
                                         .operands = &ImageArguments::operands,
                                         .minOperands = 2,
                                         .maxOperands = kAnyNumber,
                                         .about = kAbout};

// The last part of a host path: the name a file gets in the image.
std::string baseName(std::string_view path) {
#ifdef _WIN32
  // On Windows a backslash or a drive colon also ends a folder, so C:SONG.MID gives SONG.MID; with
  // no separator at all the whole path is the name.
  const size_t sep = path.find_last_of("\\/:");
#else
  const size_t sep = path.find_last_of('/');
#endif
  return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

// An empty folder leaves the bare name, so get writes into the current folder.
std::string joined(std::string_view folder, const std::string& name) {
  if (folder.empty()) return name;
  std::string path(folder);
#ifdef _WIN32
  // A separator is added only when the folder lacks one: "out" and "A.FIL" give out\A.FIL, and
  // "out\" gives the same.
  if (path.back() != '\\' && path.back() != '/' && path.back() != ':') path += '\\';
#else
  if (path.back() != '/') path += '/';
#endif
  return path + name;
}

int imageFailure(const files::ImageFiles& image, const files::Status& status) {
  // These three errors use the image's own text, which names the image; any other error is told
  // through the host's failure text with the status path.
  if (status.error == files::kImageDamaged || status.error == files::kImageFull ||
      status.error == files::kImageRefused)
    return fail(image.errorText(status.error));
  return fail(files::failureText(image.host(), "", status, files::Medium::Console));
}

int alreadyThere(const std::string& path) {
  return fail(path + " already exists (use --force to replace it)");
}

int makeImage(const files::FileOps& ops, const std::string& path, const ImageArguments& a) {
  // Anything but "720K" gives 1.44M, an absent --size included; isSize has already kept out other
  // spellings.
  const auto size = a.size == "720K" ? files::fat12::Size::k720K : files::fat12::Size::k1440K;
  const std::string label(a.label.value_or(""));
  uint8_t field[files::fat12::kNameSize];
  // The label is checked before anything is built or written, so a bad label leaves any existing
  // file alone.
  if (std::string why = files::fat12::labelField(label, field); !why.empty())
    return fail(label + ": " + why);
  // The clock count is folded to 32 bits, high half XORed into low, for makeNew.
  const auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
  files::ImageFiles image(ops, path);
  image.makeNew(size, label, uint32_t(ticks) ^ uint32_t(uint64_t(ticks) >> 32));
  // save replaces an existing file only when -f was given; otherwise it reports kExists, which
  // gets the --force hint.
  files::Status st = image.save(a.force.has_value());
  if (st.error == files::kExists) return alreadyThere(path);
  if (!st.ok()) return fail(ops, st, "Error writing file");
  std::printf("%s: %s image made\n", path.c_str(),
              size == files::fat12::Size::k720K ? "720K" : "1.44M");
  return 0;
}

// Letters in the fixed order R H S A D: a read-only archived file shows "RA", a file with none of
// these "-".
std::string attributeText(uint8_t a) {
  std::string text;
  if (a & files::fat12::kAttrReadOnly) text += 'R';
  if (a & files::fat12::kAttrHidden) text += 'H';
  if (a & files::fat12::kAttrSystem) text += 'S';
  if (a & files::fat12::kAttrArchive) text += 'A';
  if (a & files::fat12::kAttrFolder) text += 'D';
  return text.empty() ? "-" : text;
}

int listImage(const files::ImageFiles& image) {
  const files::fat12::Volume& v = image.volume();
  const std::string label = v.label();
  std::printf("Label: %s\n", label.empty() ? "(none)" : label.c_str());
  for (const files::fat12::Entry& e : v.entries()) {
    const std::string size = e.folder() ? "<DIR>" : std::to_string(e.size);
    // The FAT date packs years since 1980 in bits 9 and up, the month in bits 5 to 8 and the day
    // in 0 to 4. The time packs hours from bit 11, minutes in bits 5 to 10 and seconds halved in 0
    // to 4, so (14<<11)|(30<<5)|10 prints 14:30:20.
    std::printf("%s\t%s\t%04u-%02u-%02u %02u:%02u:%02u\t%s\n", e.name.c_str(), size.c_str(),
                1980u + (e.date >> 9), (e.date >> 5) & 15u, e.date & 31u, e.time >> 11u,
                (e.time >> 5) & 63u, (e.time & 31u) * 2, attributeText(e.attributes).c_str());
  }
  std::printf("%llu bytes free\n", static_cast<unsigned long long>(v.freeBytes()));
  // The listing and free bytes are printed even for a damaged volume; the damage then makes the
  // exit code nonzero.
  if (!v.damage().empty()) return fail(image.imagePath() + " is damaged: " + v.damage());
  return 0;
}

// Every file as one change of the image: all of them go in, or none.
int putFiles(files::ImageFiles& image, Args names, bool force) {
  // Source files are read through host, while names inside the image go through ops.
  const files::FileOps& host = image.host();
  const files::FileOps& ops = image.ops();
  std::vector<files::Block> blocks(names.size());
  std::vector<files::Change> changes;
  std::vector<std::string> inImage, keys;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string path(names[i]);
    const std::string name = baseName(path);
    uint8_t field[files::fat12::kNameSize];
    // Every name is checked before the image changes, so one bad name stops the whole call.
    if (std::string why = files::fat12::shortNameField(name, field); !why.empty())
      return fail(name + " is not an 8.3 name: " + why);
    const std::string key(reinterpret_cast<const char*>(field), sizeof field);
    // Names are compared by their 8.3 field, so the same base name from two host folders is
    // refused as named twice.
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) return fail(name + ": named twice");
    keys.push_back(key);
    if (files::Status st = files::readWholeFile(host, path, blocks[i]); !st.ok())
      return fail(host, st);
    files::FileInfo info;
    files::Error error = 0;
    ops.info(ops.ctx, name.c_str(), info, error);
    // The info call's error is not looked at; only the kind decides: a folder is refused, and any
    // other existing entry counts as there.
    if (info.kind == files::Kind::Folder) return fail(ops, {files::kIsFolder, name});
    const bool there = info.kind != files::Kind::Missing;
    // One existing file without -f stops the call before any change is made.
    if (there && !force) return alreadyThere(image.imagePath() + "::" + name);
    changes.push_back(
        {there ? files::ChangeKind::Replace : files::ChangeKind::Create, name, blocks[i].bytes()});
    inImage.push_back(name);
  }
  // All creations and replacements are applied together to the image copy in memory; on failure
  // save is never reached, so the file on disk is untouched.
  if (files::Status st = files::replaceTogether(ops, changes); !st.ok())
    return imageFailure(image, st);
  if (files::Status st = image.save(); !st.ok()) return fail(host, st, "Error writing file");
  // The result lines come only after a successful save.
  for (const std::string& name : inImage)
    std::printf("%s -> %s::%s\n", name.c_str(), image.imagePath().c_str(), name.c_str());
  return 0;
}

int getFiles(const files::ImageFiles& image, Args names, std::string_view folder, bool force) {
  // Unlike put, each file is copied out in turn: files copied before a failure stay in the folder.
  for (std::string_view n : names) {
    const std::string name(n);
    files::Block block;
    // A damaged image gets the image's own text; any other read error names the file as
    // DISK.IMG::NAME.
    if (files::Status st = files::readWholeFile(image.ops(), name, block); !st.ok())
      return st.error == files::kImageDamaged
                 ? imageFailure(image, st)
                 : fail(files::failureText(image.ops(), "",
                                           {st.error, image.imagePath() + "::" + name},
                                           files::Medium::Console));
    const std::string out = joined(folder, name);
    // -f lets an existing host file be replaced; without it kExists gets the --force hint.
    files::Status st = files::createFile(image.host(), out, block.bytes(), force);
    if (st.error == files::kExists) return alreadyThere(out);
    if (!st.ok()) return fail(image.host(), st, "Error writing file");
    std::printf("%s::%s -> %s\n", image.imagePath().c_str(), name.c_str(), out.c_str());
  }
  return 0;
}

int removeFiles(files::ImageFiles& image, Args names) {
  std::vector<files::Change> changes;
  for (std::string_view n : names)
    changes.push_back({files::ChangeKind::Remove, std::string(n), {}});
  // All removals go through one replaceTogether, so one name that cannot be removed keeps every
  // file; st.path names the one that failed.
  if (files::Status st = files::replaceTogether(image.ops(), changes); !st.ok()) {
    if (st.error == files::kImageDamaged || st.error == files::kImageFull ||
        st.error == files::kImageRefused)
      return imageFailure(image, st);
    return fail(files::failureText(image.ops(), "", {st.error, image.imagePath() + "::" + st.path},
                                   files::Medium::Console));
  }
  // Only a successful save of the image makes the removals real; then each one is reported.
  if (files::Status st = image.save(); !st.ok())
    return fail(image.host(), st, "Error writing file");
  for (std::string_view n : names)
    std::printf("%s::%.*s removed\n", image.imagePath().c_str(), int(n.size()), n.data());
  return 0;
}

}  // namespace

int runImage(Args args, const files::FileOps& ops) {
  ImageArguments a;
  if (const auto rc = readArguments(args, kSyntax, a)) return *rc;
  const std::string_view action = a.operands[0];
  const std::string path(a.operands[1]);
  // Everything after the action and the image path is a name.
  const Args names = Args(a.operands).subspan(2);
  const bool takesNames = action == "put" || action == "get" || action == "rm";
  auto refuse = [](const std::string& why) { return usageError(why, kUsage); };
  if (action != "new" && action != "list" && !takesNames)
    return refuse("unknown image command: " + std::string(action));
  // Each action is matched with its operands and options before any file is touched, so a misuse
  // writes nothing.
  if (!takesNames && !names.empty()) return refuse(std::string(action) + " takes no names");
  if (takesNames && names.empty())
    return refuse(std::string(action) + " needs at least one " +
                  (action == "put" ? "FILE" : "NAME"));
  if (action != "new" && (a.size || a.label)) return refuse("--size and --label go with new only");
  if (a.out && action != "get") return refuse("-o goes with get only");
  if (a.force && action != "new" && action != "put" && action != "get")
    return refuse("-f goes with new, put and get only");
  // new makes its image from nothing, so it is the one action that skips load.
  if (action == "new") return makeImage(ops, path, a);

  files::ImageFiles image(ops, path);
  // The image is read whole before list, put, get or rm; a failure is told as an image failure.
  if (files::Status st = image.load(); !st.ok()) return imageFailure(image, st);
  if (action == "list") return listImage(image);
  if (action == "put") return putFiles(image, names, a.force.has_value());
  if (action == "get") return getFiles(image, names, a.out.value_or(""), a.force.has_value());
  // The checks above leave rm as the only action still possible.
  return removeFiles(image, names);
}

}  // namespace cli
