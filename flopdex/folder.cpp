/*
 * Lists the host's folder and keeps the regular files whose names pass isPlainShortName and are
 * not the suite's own, ordered by upper-cased name. listFolderRows cuts that scan at
 * kMaxScanFiles, keeps the rest as unlisted names and joins the listed files with the index
 * through joinRows. loadSongForEditing reads a song whole into a zero-filled buffer and hands it
 * to prepareSong. scanFolder returns its failure in a status; the other two report theirs through
 * the host.
 */
#include "folder.h"

#include <algorithm>

#include "eseq.h"
#include "songedit.h"

namespace flopdex {

namespace {

// Works on a copy: the host's text conversion upper-cases it in place, giving both the sort key
// and the header's name.
std::string upper(std::string s, const TextConv& text) {
  text.toUpper(s.data(), s.size());
  return s;
}

}  // namespace

bool scanFolder(const IndexHost& host, std::vector<ScannedFile>& found, files::Status& status) {
  found.clear();
  const files::FileOps& ops = *host.files;
  std::vector<std::string> names;
  files::Error error = 0;
  if (!ops.listFolder(ops.ctx, host.folder.c_str(), names, error)) {
    // An empty folder path is reported as "." so the message still names a folder.
    status = {error, host.folder.empty() ? std::string(".") : host.folder};
    return false;
  }
  for (std::string& name : names) {
    // The suite's own temporary, journal and lock files are never songs.
    if (!isPlainShortName(name) || files::isOwnFile(name)) continue;
    const std::string path = host.path(name);
    files::FileInfo info;
    if (!ops.info(ops.ctx, path.c_str(), info, error)) {
      status = {error, path};
      return false;
    }
    if (info.kind != files::Kind::Regular) continue;  // a folder, or gone meanwhile
    ScannedFile f;
    f.name = std::move(name);
    f.size = uint32_t(info.size);  // the low 32 bits, as the listing keeps them
    f.writeTime = info.modified;
    found.push_back(std::move(f));
  }
  // Pairs sort by upper-cased name, then by listing position, so "song1.fil" and "SONG1.FIL" share
  // a key and keep the order the listing gave them.
  std::vector<std::pair<std::string, size_t>> keys;
  for (size_t i = 0; i < found.size(); ++i) keys.emplace_back(upper(found[i].name, host.text), i);
  std::sort(keys.begin(), keys.end());
  std::vector<ScannedFile> sorted;
  sorted.reserve(found.size());
  for (const auto& k : keys) sorted.push_back(std::move(found[k.second]));
  found = std::move(sorted);
  return true;
}

bool listFolderRows(const IndexHost& host, DiskIndex& index, FolderRows& out) {
  out.rows.clear();
  out.unlisted.clear();
  out.listedFiles = 0;
  std::vector<ScannedFile> found;
  files::Status status;
  if (!scanFolder(host, found, status)) {
    host.reportError(host.ctx, status);
    return false;
  }
  // Names past the cap are kept before the resize drops them: with 70 files and a cap of 64, the
  // last 6 land in unlisted.
  for (size_t i = kMaxScanFiles; i < found.size(); ++i) out.unlisted.push_back(found[i].name);
  if (found.size() > kMaxScanFiles) found.resize(kMaxScanFiles);
  out.listedFiles = found.size();
  if (joinRows(found, index, host, out.rows)) return true;
  // The counts are reset on a failed join so nothing is reported behind empty rows.
  out.unlisted.clear();
  out.listedFiles = 0;
  return false;
}

bool loadSongForEditing(const IndexHost& host, std::string_view name, std::vector<uint8_t>& song) {
  song.clear();
  files::Block block;
  if (files::Status st = files::readWholeFile(*host.files, host.path(name), block); !st.ok()) {
    host.reportError(host.ctx, st);
    return false;
  }
  const size_t size = block.size;
  // At least a header's worth of zeros, so prepareSong can set header fields even for a file
  // shorter than a header.
  song.assign(std::max(size, eseq::kHeaderSize), 0);
  std::copy_n(block.bytes().data(), size, song.begin());
  // The read block is let go once its bytes are copied.
  block = {};
  // The header's name as a FAT volume reports a short name: upper case.
  prepareSong(song, uint32_t(size), upper(std::string(name), host.text), host.text);
  // Grows to songBufferSize but never shrinks below the padded size already there.
  song.resize(std::max(song.size(), songBufferSize(song, size)), 0);
  return true;
}

}  // namespace flopdex
