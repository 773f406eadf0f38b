// Subcommands of the eseq tool. Each takes the arguments after its own name
// and returns the exit code: 0 success, 1 failure (message on stderr),
// 2 usage error.
#pragma once

#include <string_view>

#include "options.h"

namespace cli {

int runDecode(Args args);
int runEncode(Args args);
int runIndex(Args args);
int runSong(Args args);
int runRename(Args args);
int runTouch(Args args);
int runVelocity(Args args);

// Prints "eseq: <message>" to stderr and returns 1.
int fail(std::string_view message);
// Prints the usage line to stderr and returns 2.
int usage(std::string_view line);

}  // namespace cli
