#include "songjobs.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "eseq.h"
#include "songedit.h"

namespace flopdex {

namespace {

bool hasSlot(const Row& row) { return row.entryRef >= 0 && row.entryRef < int(kSlotCount); }

bool failed(const files::Status& status, const IndexHost& host) {
  if (status.ok()) return false;
  host.reportError(host.ctx, status);
  return true;
}

}  // namespace

SongJobResult renameSong(DiskIndex& index, HeaderBuffer& header, const Row& row,
                         std::string_view newName, const IndexHost& host) {
  SongJobResult result;
  if (row.kind != SongPresent && row.kind != NotIndexed) return result;
  const files::FileOps& ops = *host.files;
  const std::string from = host.path(row.name), to = host.path(newName);
  if (row.kind == NotIndexed) {
    if (failed(files::renameFile(ops, from, to), host)) return result;
    result.renamed = result.ok = true;
    return result;
  }

  files::Block old;
  if (failed(files::readWholeFile(ops, from, old), host)) return result;
  // A file shorter than a header gets one, as a header written over its
  // start would give it.
  std::vector<uint8_t> song(std::max(old.size, eseq::kHeaderSize), 0);
  std::copy_n(old.data.get(), old.size, song.begin());
  old = {};

  // A song renamed here is write-protected from now on.
  HeaderBuffer renamed;
  std::copy_n(song.begin(), renamed.size(), renamed.begin());
  eseq::EseqHeader h(renamed.data());
  textToShortName(newName, nameField(h), host.text);
  h.setWriteProtected(true);
  std::copy(renamed.begin(), renamed.end(), song.begin());
  DiskIndex next = index;
  std::vector<uint8_t> indexFile;
  if (hasSlot(row)) {
    auto entry = h.songEntry().raw();
    std::copy(entry.begin(), entry.end(), next.slot(size_t(row.entryRef)));
    if (!indexFileContent(next, host, indexFile)) return result;
  }

  // Order (replaceTogether: creations, replacements, removals): the song
  // under its new name, then the index naming it, then the old file goes.
  // A kill between two steps leaves at worst both files, never an index
  // entry without its file. Only where the new name is the same file (a
  // change of letter case on a disk that ignores case) is the file renamed
  // first, the old index still finding it, and its content and the index
  // changed together after; a failure there renames it back.
  files::FileInfo there;
  files::Error error = 0;
  if (!ops.info(ops.ctx, to.c_str(), there, error)) return failed({error, to}, host), result;
  const bool sameFile =
      there.kind != files::Kind::Missing && sameFileName(row.name, newName, host.text);
  if (sameFile && from != to && failed(files::renameFile(ops, from, to), host)) return result;
  std::vector<files::Change> changes;
  // Written anew under its new name, the file keeps its permissions and owner.
  changes.push_back({sameFile ? files::ChangeKind::Replace : files::ChangeKind::Create, to, song,
                     sameFile ? std::string() : from});
  if (hasSlot(row))
    changes.push_back({files::ChangeKind::Replace, host.path(kIndexFileName), indexFile});
  if (!sameFile) changes.push_back({files::ChangeKind::Remove, from, {}});
  if (failed(files::replaceTogether(ops, changes), host)) {
    if (sameFile && from != to) files::renameFile(ops, to, from);
    return result;
  }
  index = next;
  header = renamed;
  result.renamed = result.written = result.ok = true;
  if (hasSlot(row) && host.indexSaved) host.indexSaved(host.ctx);
  return result;
}

SongJobResult saveSongProperties(DiskIndex& index, std::span<const uint8_t> song, const Row& row,
                                 const IndexHost& host) {
  SongJobResult result;
  if (song.size() < eseq::kHeaderSize) return result;
  size_t length = std::min<size_t>(eseq::ConstEseqHeader(song.data()).fileLength(), song.size());
  const std::string path = host.path(row.name);
  if (row.kind != SongPresent || !hasSlot(row)) {
    if (failed(files::replaceFile(*host.files, path, song.first(length)), host)) return result;
    result.written = result.ok = true;
    return result;
  }
  // The song and its slot as one: both old or both new.
  DiskIndex next = index;
  updateIndexSlot(next, size_t(row.entryRef), song);
  std::vector<uint8_t> indexFile;
  if (!indexFileContent(next, host, indexFile)) return result;
  const files::Change changes[] = {
      {files::ChangeKind::Replace, path, song.first(length)},
      {files::ChangeKind::Replace, host.path(kIndexFileName), indexFile},
  };
  if (failed(files::replaceTogether(*host.files, changes), host)) return result;
  index = next;
  result.written = result.ok = true;
  if (host.indexSaved) host.indexSaved(host.ctx);
  return result;
}

}  // namespace flopdex
