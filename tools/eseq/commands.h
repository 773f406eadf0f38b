// Subcommands of the eseq tool. Each takes the arguments after its own name
// and returns the exit code: 0 success, 1 failure (message on stderr),
// 2 usage error.
#pragma once

#include <string>
#include <string_view>

#include "files.h"
#include "image_files.h"
#include "options.h"
#include "unpack.h"

namespace cli {

// Each reads and writes only through the files jobs over `ops`
// (files::systemFiles() in the program; tests put their own in).
int runDecode(Args args, const files::FileOps& ops);
int runEncode(Args args, const files::FileOps& ops);
int runIndex(Args args, const files::FileOps& ops);
int runSong(Args args, const files::FileOps& ops);
int runRename(Args args, const files::FileOps& ops);
int runTouch(Args args, const files::FileOps& ops);
int runVelocity(Args args, const files::FileOps& ops);
int runPlay(Args args, const files::FileOps& ops);
int runRender(Args args, const files::FileOps& ops);
int runImage(Args args, const files::FileOps& ops);
int runPack(Args args, const files::FileOps& ops);
int runUnpack(Args args, const files::FileOps& ops);
int runCheck(Args args, const files::FileOps& ops);

// Prints "eseq: <message>" to stderr and returns 1.
int fail(std::string_view message);
// The same for a job's failure: "eseq: [message: ]PATH: reason".
int fail(const files::FileOps& ops, const files::Status& status, std::string_view message = {});
// The file or folder an argument names, on the host or in an image
// (files::Places: IMAGE::NAME, or an image where a folder is expected);
// false, shown, when its image cannot be opened.
bool openFile(files::Places& places, std::string_view argument, files::Place& place);
bool openFolder(files::Places& places, std::string_view argument, files::Place& place);
// Writes back the images the command changed, whatever its outcome, as a
// folder keeps what was done before a failure; rc, or 1 when an image
// could not be written (shown).
int commitPlaces(files::Places& places, int rc);

// A job(ops, path) on the file or folder an argument names, its image
// written back after; 1 when the place cannot be opened.
template <class Job>
int inPlace(const files::FileOps& host, std::string_view argument, bool folder, Job job) {
  files::Places places(host);
  files::Place place;
  if (!(folder ? openFolder : openFile)(places, argument, place)) return 1;
  return commitPlaces(places, job(*place.ops, place.path));
}

// The characters of a file name given as an argument: UTF-8 on Linux, the
// ANSI code page on Windows.
std::u32string decodeArgumentName(std::string_view name);

// "FOLDER/NAME", or NAME alone when the folder is "".
std::string joinPath(const std::string& folder, const std::string& name);
// Makes an output folder (and those above it) on the host when `ops` finds
// nothing there; a failure shows when the first file is written into it.
void makeFolder(const files::FileOps& ops, const std::string& folder);

// Text as a file name, as the unpack names its files.
using flopdex::fileNameOf;

// Prints the usage line to stderr and returns 2.
int usage(std::string_view line);

}  // namespace cli
