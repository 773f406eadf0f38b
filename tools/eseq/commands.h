// Subcommands of the eseq tool. Each takes the arguments after its own name
// and returns the exit code: 0 success, 1 failure (message on stderr),
// 2 usage error.
#pragma once

#include <string_view>

#include "files.h"
#include "options.h"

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

// Prints "eseq: <message>" to stderr and returns 1.
int fail(std::string_view message);
// The same for a job's failure: "eseq: [message: ]PATH: reason".
int fail(const files::FileOps& ops, const files::Status& status, std::string_view message = {});
// Prints the usage line to stderr and returns 2.
int usage(std::string_view line);

}  // namespace cli
