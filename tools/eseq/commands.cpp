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

namespace {

// A damaged image is still read where its files are sound; the user hears
// of the damage first, once.
bool opened(files::Places& places, const files::Status& st, files::Place& place) {
  if (!st.ok()) return fail(places.failureText(st)), false;
  if (place.image && !place.image->damageTold && !place.image->volume().damage().empty()) {
    place.image->damageTold = true;
    std::fprintf(stderr, "eseq: %s is damaged: %s (nothing in it is changed)\n",
                 place.image->imagePath().c_str(), place.image->volume().damage().c_str());
  }
  return true;
}

}  // namespace

bool openFile(files::Places& places, std::string_view argument, files::Place& place) {
  return opened(places, places.file(argument, place), place);
}

bool openFolder(files::Places& places, std::string_view argument, files::Place& place) {
  return opened(places, places.folder(argument, place), place);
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
