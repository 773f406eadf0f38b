#include "songjobs.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "eseq.h"
#include "songedit.h"

namespace flopdex {

namespace {

bool hasSlot(const Row& row) { return row.entryRef >= 0 && row.entryRef < int(kSlotCount); }

}  // namespace

SongJobResult renameSong(DiskIndex& index, HeaderBuffer& header, const Row& row,
                         std::string_view newName, const IndexHost& host) {
  SongJobResult result;
  if (row.kind != SongPresent && row.kind != NotIndexed) return result;
  const std::string to(newName);
  uint32_t error = 0;
  if (!host.files.move(host.ctx, row.name.c_str(), to.c_str(), error)) {
    host.reportError(host.ctx, error);
    return result;
  }
  result.renamed = true;
  if (row.kind == NotIndexed) {
    result.ok = true;
    return result;
  }

  // A song renamed here is write-protected from now on.
  if (!readSongHeader(header, to, host)) return result;
  eseq::EseqHeader h(header.data());
  textToShortName(to, nameField(h), host.text);
  h.setWriteProtected(true);
  if (!writeSongHeader(header, to, host)) return result;
  result.written = true;
  if (hasSlot(row)) {
    auto entry = h.songEntry().raw();
    std::copy(entry.begin(), entry.end(), index.slot(size_t(row.entryRef)));
  }
  result.ok = saveIndex(index, host);
  return result;
}

SongJobResult saveSongProperties(DiskIndex& index, std::span<const uint8_t> song, const Row& row,
                                 const IndexHost& host) {
  SongJobResult result;
  if (song.size() < eseq::kHeaderSize) return result;
  size_t length = std::min<size_t>(eseq::ConstEseqHeader(song.data()).fileLength(), song.size());
  uint32_t error = 0;
  if (!host.files.replace(host.ctx, row.name.c_str(), song.data(), length, error)) {
    host.reportError(host.ctx, error);
    return result;
  }
  result.written = true;
  if (row.kind != SongPresent || !hasSlot(row)) {
    result.ok = true;
    return result;
  }
  updateIndexSlot(index, size_t(row.entryRef), song);
  result.ok = saveIndex(index, host);
  return result;
}

}  // namespace flopdex
