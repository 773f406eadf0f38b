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

bool openFile(files::Places& places, std::string_view argument, files::Place& place) {
  const files::Status st = places.file(argument, place);
  return st.ok() || (fail(places.failureText(st)), false);
}

bool openFolder(files::Places& places, std::string_view argument, files::Place& place) {
  const files::Status st = places.folder(argument, place);
  return st.ok() || (fail(places.failureText(st)), false);
}

int commitPlaces(files::Places& places, int rc) {
  const files::Status st = places.commit();
  if (st.ok()) return rc;
  return fail("Error writing file: " + places.failureText(st));
}

int usage(std::string_view line) {
  std::fprintf(stderr, "usage: %.*s\n", int(line.size()), line.data());
  return 2;
}

}  // namespace cli
