// Replaces a file with SIZE bytes of the pattern SEED through replaceFile:
// the process the kill test kills. kill_helper PATH SIZE SEED
// A line on standard output says the content is ready and the rewrite
// begins.
#include <cstdio>
#include <cstdlib>

#include "files.h"
#include "pattern.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  auto bytes = files::testing::pattern(std::strtoull(argv[2], nullptr, 10),
                                       uint8_t(std::strtoul(argv[3], nullptr, 10)));
  std::puts("rewriting");
  std::fflush(stdout);
  files::Status status = files::replaceFile(files::systemFiles(), argv[1], bytes);
  if (status.ok()) return 0;
  std::fprintf(
      stderr, "%s\n",
      files::failureText(files::systemFiles(), "Error writing file", status, files::Medium::Console)
          .c_str());
  return 1;
}
