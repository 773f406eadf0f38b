// A subcommand run in-process for a benchmark, its standard output going
// nowhere while it runs: only the report is seen.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "commands.h"

namespace bench {

inline int runQuietly(int (*command)(cli::Args, const files::FileOps&), cli::Args args) {
  std::fflush(stdout);
  const int saved = dup(1);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  const int code = command(args, files::systemFiles());
  std::fflush(stdout);
  dup2(saved, 1);
  close(null);
  close(saved);
  return code;
}

}  // namespace bench
