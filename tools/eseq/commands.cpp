#include "commands.h"

#include <cstdio>

namespace cli {

int fail(std::string_view message) {
  std::fprintf(stderr, "eseq: %.*s\n", int(message.size()), message.data());
  return 1;
}

int fail(const files::FileOps& ops, const files::Status& status, std::string_view message) {
  return fail(files::failureText(ops, message, status, files::Medium::Console));
}

int usage(std::string_view line) {
  std::fprintf(stderr, "usage: %.*s\n", int(line.size()), line.data());
  return 2;
}

}  // namespace cli
