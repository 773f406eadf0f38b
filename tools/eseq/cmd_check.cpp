// eseq check IMAGE|DIR [--fix] [-f]: the disk doctor. Prints every finding
// with its file, what is wrong and what --fix does about it; with --fix the
// repairs are written in one step (one replacement of the image, or the
// folder's files changed together), then what was done and what was left.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "diskcheck.h"
#include "files.h"
#include "image_files.h"
#include "options.h"

namespace cli {

namespace {

// Shared by kSyntax and by the usage error that runCheck gives when -f comes without --fix.
constexpr char kUsage[] = "eseq check IMAGE|DIR [--fix] [-f]";

constexpr char kAbout[] =
    "Checks a song disk, a folder or a floppy image, for what the instrument or\n"
    "the user would stumble on: the image's file system (damage, clusters no file\n"
    "owns, its media byte and size), the index (its header, entries of missing\n"
    "songs, songs it does not list, entries that differ from their song, its\n"
    "totals, a song listed twice, empty slots between entries) and the songs\n"
    "(streams the converter refuses, lengths in the header that disagree with\n"
    "the file, names that are not 8.3). Exit code 0 when nothing is found.\n"
    "--fix repairs what needs no guess (lengths set from the file, entries\n"
    "refreshed from their songs or removed, slots moved together, totals\n"
    "recomputed) in one step, and tells what it did and what it left.";

// Filled by readArguments: operands holds the disk named on the command line, and fix and force
// hold a value only when their flag was given.
struct CheckArguments {
  std::vector<std::string_view> operands;
  OptionValue fix, force;
};

// The table alone lets -f stand without --fix; runCheck refuses that pair itself.
constexpr Option<CheckArguments> kOptions[] = {
    {"--fix", "", false, &CheckArguments::fix, nullptr, false, "",
     "repair what can be repaired without guessing"},
    {"-f", "--force", false, &CheckArguments::force, nullptr, false, "",
     "with --fix: replace the disk's files without asking"},
};

constexpr Syntax<CheckArguments> kSyntax{
    .usage = kUsage, .options = kOptions, .operands = &CheckArguments::operands, .about = kAbout};

// Where a finding lies, as the user named the disk.
std::string whereText(const std::string& disk, const files::Place& place, const std::string& file) {
  // An empty file name marks a finding about the whole disk, so the disk is named as the user
  // typed it.
  if (file.empty()) return disk;
  // In an image the finding reads DISK.IMG::NAME, the same form other commands take.
  if (place.image) return place.image->imagePath() + "::" + file;
  return flopdex::diskPath(place.path, file);
}

void printFindings(const std::string& disk, const files::Place& place,
                   const std::vector<flopdex::Finding>& findings, bool fixed) {
  for (const auto& f : findings) {
    std::string line = whereText(disk, place, f.file) + ": " + f.problem;
    // A repairable finding shows its remedy, as a promise before --fix or as "done:" after it; any
    // other finding says it stays.
    if (!f.repairable())
      line += fixed ? " (left as it is)" : " (--fix leaves it)";
    else
      line += (fixed ? " (done: " : " (--fix: ") + f.remedy + ")";
    std::printf("%s\n", line.c_str());
  }
}

int writeRepairs(files::Places& places, const files::Place& place,
                 const flopdex::DiskCheck& check) {
  // A failure here is reported with the image's own error text for an image and the host's text
  // for a folder.
  if (files::Status st = flopdex::writeRepairs(*place.ops, place.path, check); !st.ok()) {
    const std::string reason = place.image ? place.image->errorText(st.error)
                                           : place.ops->errorText(place.ops->ctx, st.error);
    // The image's own texts name the image already.
    const bool own =
        place.image && st.error >= files::kImageDamaged && st.error <= files::kImageRefused;
    // Image errors other than the image's own carry the path inside the image, so it is prefixed
    // with DISK.IMG::.
    const std::string where = place.image ? place.image->imagePath() + "::" + st.path : st.path;
    return fail("nothing was repaired: " + (own ? reason : where + ": " + reason));
  }
  // The repairs only reach the disk in commit; a failure in either step gives the same "nothing
  // was repaired" message.
  if (files::Status st = places.commit(); !st.ok())
    return fail("nothing was repaired: " + places.failureText(st));
  return 0;
}

}  // namespace

int runCheck(Args args, const files::FileOps& ops) {
  CheckArguments a;
  // A value means the arguments ended the call, and that value is the exit code.
  if (const auto rc = readArguments(args, kSyntax, a)) return *rc;
  if (a.force && !a.fix) return usageError("-f goes with --fix only", kUsage);
  const std::string disk(a.operands[0]);

  files::Places places(ops);
  files::Place place;
  if (files::Status st = places.folder(disk, place); !st.ok()) {
    // A damaged image that cannot even be opened is printed as a finding, with exit code 1, not as
    // a failure.
    if (st.error != files::kImageDamaged) return fail(places.failureText(st));
    // Not even the boot sector can be used: the one finding there is.
    std::printf("%s\n", places.failureText(st).c_str());
    return 1;
  }
  const flopdex::DiskCheck check =
      flopdex::checkDisk(*place.ops, place.path, place.image ? &place.image->volume() : nullptr);
  if (check.healthy()) {
    std::printf("%s: nothing found\n", disk.c_str());
    return 0;
  }
  if (!a.fix) {
    printFindings(disk, place, check.findings, false);
    return 1;
  }
  // With repairs to make, --fix needs -f; the findings are printed with the undone wording before
  // the refusal.
  if (!check.repairs.empty() && !a.force) {
    printFindings(disk, place, check.findings, false);
    return fail("--fix replaces " + std::to_string(check.repairs.size()) +
                " file(s) of the disk: add -f to let it");
  }
  if (!check.repairs.empty()) {
    // On a failed write the error comes first, then every finding as not done.
    if (int rc = writeRepairs(places, place, check); rc != 0) {
      printFindings(disk, place, check.findings, false);
      return rc;
    }
  }
  printFindings(disk, place, check.findings, true);
  // Exit 1 when any finding could not be repaired, 0 when every finding was.
  for (const auto& f : check.findings)
    if (!f.repairable()) return 1;
  return 0;
}

}  // namespace cli
