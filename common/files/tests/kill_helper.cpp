// Replaces a file with SIZE bytes of the pattern SEED through replaceFile:
// the process the kill test kills. kill_helper PATH SIZE SEED [SECOND]
// With SECOND, that file gets SIZE bytes of the pattern SEED + 1, and the
// two change together (replaceTogether). A line on standard output says
// the content is ready and the rewrite begins.
#include <cstdio>
#include <cstdlib>

#include "files.h"
#include "pattern.h"

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) return 2;
  const size_t size = std::strtoull(argv[2], nullptr, 10);
  const auto seed = uint8_t(std::strtoul(argv[3], nullptr, 10));
  const auto bytes = files::testing::pattern(size, seed);
  const auto second = files::testing::pattern(argc == 5 ? size : 0, uint8_t(seed + 1));
  std::puts("rewriting");
  std::fflush(stdout);
  const files::Change changes[] = {{files::ChangeKind::Replace, argv[1], bytes},
                                   {files::ChangeKind::Replace, argc == 5 ? argv[4] : "", second}};
  files::Status status = argc == 5 ? files::replaceTogether(files::systemFiles(), changes)
                                   : files::replaceFile(files::systemFiles(), argv[1], bytes);
  if (status.ok()) return 0;
  std::fprintf(
      stderr, "%s\n",
      files::failureText(files::systemFiles(), "Error writing file", status, files::Medium::Console)
          .c_str());
  return 1;
}
