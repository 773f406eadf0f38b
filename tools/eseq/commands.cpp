/*
 * Helpers shared by the subcommands. Failures print one "eseq: " line on stderr and give exit code
 * 1. Arguments open as places through files::Places, and an image's damage is announced once.
 * Changed images are written back by commitPlaces, and names, paths and output folders are
 * prepared for the jobs.
 */
#include "commands.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdio>
#include <filesystem>

#include "encode.h"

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
  // The comma drops fail's exit code, so the caller gets false. The image's damageTold flag keeps
  // a second open of the same image from printing its damage again.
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

// When the commit succeeds, rc passes through unchanged, even a failure's; a failed commit turns
// it into 1.
int commitPlaces(files::Places& places, int rc) {
  const files::Status st = places.commit();
  if (st.ok()) return rc;
  return fail("Error writing file: " + places.failureText(st));
}

#ifdef _WIN32
// Arguments come in the ANSI code page.
std::u32string decodeArgumentName(std::string_view name) {
  std::u32string out;
  if (name.empty()) return out;
  // The first call only measures the wide length; n of 0 or less leaves the result empty.
  const int n = MultiByteToWideChar(CP_ACP, 0, name.data(), int(name.size()), nullptr, 0);
  std::wstring wide(size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, name.data(), int(name.size()), wide.data(), n);
  for (wchar_t c : wide) out.push_back(char32_t(c));  // a surrogate half folds to nothing
  return out;
}
#else
std::u32string decodeArgumentName(std::string_view name) { return encodora::decodeUtf8(name); }
#endif

std::string joinPath(const std::string& folder, const std::string& name) {
  // "d" and "A.FIL" give "d/A.FIL"; "d/" gives the same without a second slash; "" gives "A.FIL".
  if (folder.empty()) return name;
  if (folder.back() == '/' || folder.back() == '\\') return folder + name;
  return folder + "/" + name;
}

void makeFolder(const files::FileOps& ops, const std::string& folder) {
  files::FileInfo info;
  files::Error error = 0;
  // Creates only when ops reports the path missing; a failed info call or an entry of any kind
  // leaves it alone.
  if (!ops.info(ops.ctx, folder.c_str(), info, error) || info.kind != files::Kind::Missing) return;
  // The files module writes files only.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
}

int usage(std::string_view line) {
  std::fprintf(stderr, "usage: %.*s\n", int(line.size()), line.data());
  return 2;
}

}  // namespace cli
