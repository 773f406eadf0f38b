/*
 * Runs the index commands on DiskIndex in memory and wraps them as jobs. Each job copies the index
 * first, runs a body, then saves through saveOrTakeBack, which puts the copy back if the save
 * fails. WatchedHost sits between a job and the real host, so a read failure reported during a
 * fill or an add makes the job drop its change. Jobs that edit the index as it stands pass
 * refuseDamagedIndex first. Create and Rebuild reset the index and share buildIndex, which takes
 * the listed rows and then the unlisted files.
 */
#include "indexops.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "reorder.h"

namespace flopdex {

std::vector<std::string> fillIndexFromRows(std::span<const Row> rows, DiskIndex& index,
                                           HeaderBuffer& header, const IndexHost& host) {
  std::vector<std::string> leftOut;
  // Once the index is full the rest are only looked at, to name the songs
  // that did not fit: an unreadable file there is no error of this command.
  IndexHost quiet = host;
  // A captureless lambda, so it converts to the host's function pointer; it is used only once the
  // index is full.
  quiet.reportError = [](void*, const files::Status&) {};
  bool full = false;
  for (const Row& row : rows) {
    // Only rows whose file exists; a missing song drops out.
    if (row.kind != SongPresent && row.kind != NotIndexed) continue;
    // After the index is full, headers are still read so that only real E-SEQ songs are named as
    // left out.
    if (!readSongHeader(header, row.name, full ? quiet : host)) continue;
    if (!isEseqSong(header)) continue;
    // The first refusal from addEntry marks the index full; that row and every later E-SEQ song go
    // into leftOut.
    if (full || !addEntry(index, header, row.name, host.text)) {
      full = true;
      leftOut.push_back(row.name);
      continue;
    }
    // Once the counter reaches kSlotCount + 1, later songs are counted as left out without calling
    // addEntry.
    if (index.songCounter() >= kSlotCount + 1) full = true;
  }
  return leftOut;
}

bool addSongs(std::span<const Row> rows, DiskIndex& index, HeaderBuffer& header,
              const IndexHost& host, std::vector<std::string>* leftOut) {
  // The counter from before is compared at the end to tell whether anything was added.
  uint16_t before = index.songCounter();
  std::vector<std::string> notAdded;
  for (const Row& row : rows) {
    if (!row.selected) continue;
    // After the first song that did not fit, the remaining selected rows are only named, never
    // read.
    if (!notAdded.empty()) {
      notAdded.push_back(row.name);
      continue;
    }
    if (!readSongHeader(header, row.name, host)) continue;
    if (!isEseqSong(header)) {
      host.showMessage(host.ctx, kNotEseqText, row.name.c_str());
      continue;
    }
    if (!addEntry(index, header, row.name, host.text)) notAdded.push_back(row.name);
  }
  if (!notAdded.empty()) host.showMessage(host.ctx, indexFullText(notAdded).c_str(), nullptr);
  if (leftOut) *leftOut = std::move(notAdded);
  // False when nothing was added, for example when every selected file was not E-SEQ; addSongsJob
  // then restores and saves nothing.
  return index.songCounter() != before;
}

std::string confirmDeleteText(std::span<const Row> rows) {
  std::string text = kConfirmDeleteText;
  size_t count = 0;
  const Row* one = nullptr;
  for (const Row& row : rows)
    if (row.selected) {
      ++count;
      one = &row;
    }
  // With nothing selected, only the caption text is returned.
  if (count == 1) text += "\n\nAre you sure you want to delete '" + one->name + "'?";
  if (count > 1)
    text += "\n\nAre you sure you want to delete these " + std::to_string(count) + " files?";
  return text;
}

std::string indexFullText(std::span<const std::string> leftOut) {
  constexpr size_t kNamed = 10;
  std::string text = kIndexFullText;
  text += "\n\n";
  text += std::to_string(leftOut.size());
  text += leftOut.size() == 1 ? " song left out:" : " songs left out:";
  // At most ten names: with 13 left out the text names ten, then adds " and 3 more".
  for (size_t i = 0; i < leftOut.size() && i < kNamed; ++i) {
    text += i ? ", " : " ";
    text += leftOut[i];
  }
  if (leftOut.size() > kNamed) text += " and " + std::to_string(leftOut.size() - kNamed) + " more";
  return text;
}

void removeSongs(std::span<const Row> rows, DiskIndex& index) {
  for (const Row& row : rows)
    if (row.selected && row.entryRef >= 0 && row.entryRef < int(kSlotCount))
      removeEntry(index, size_t(row.entryRef));
  compactEntries(index);
}

void setDiskTitle(DiskIndex& index, std::string_view text) {
  auto title = index.diskTitle();
  // Zero-filled first, so a shorter title leaves no old bytes; copying stops at the field's size
  // or a NUL, so "ABC" fills 3 bytes.
  std::fill(title.begin(), title.end(), uint8_t(0));
  size_t n = std::min(text.size(), title.size());
  for (size_t i = 0; i < n && text[i] != '\0'; ++i) title[i] = uint8_t(text[i]);
}

// ---- The jobs ----

namespace {

// The host with its failure reports counted, so that a job knows whether a
// file it read failed.
class WatchedHost {
 public:
  // host_ is a copy whose ctx points at this object, and the captureless lambdas find the object
  // again through ctx. For that reason it cannot be copied, and it must not outlive the host it
  // refers to.
  explicit WatchedHost(const IndexHost& host) : inner_(host), host_(host) {
    host_.ctx = this;
    host_.reportError = [](void* c, const files::Status& s) {
      auto& self = *static_cast<WatchedHost*>(c);
      self.failed_ = true;
      self.inner_.reportError(self.inner_.ctx, s);
    };
    host_.indexSaved = [](void* c) {
      auto& self = *static_cast<WatchedHost*>(c);
      if (self.inner_.indexSaved) self.inner_.indexSaved(self.inner_.ctx);
    };
    host_.showMessage = [](void* c, const char* text, const char* caption) {
      auto& self = *static_cast<WatchedHost*>(c);
      self.inner_.showMessage(self.inner_.ctx, text, caption);
    };
    // Cleared, so nothing run under the watched host can ask a question.
    host_.askYesNo = nullptr;
  }
  WatchedHost(const WatchedHost&) = delete;
  WatchedHost& operator=(const WatchedHost&) = delete;

  const IndexHost& host() const { return host_; }
  bool failed() const { return failed_; }

 private:
  const IndexHost& inner_;
  IndexHost host_;
  bool failed_ = false;
};

// Saves, or takes the index back to `before`.
bool saveOrTakeBack(const IndexScope& scope, const DiskIndex& before) {
  // On a failed save the index in memory takes back the copy, so memory and disk agree.
  if (saveIndex(scope.index, scope.host)) return true;
  scope.index = before;
  return false;
}

bool buildIndex(const IndexScope& scope, const DiskIndex& before) {
  std::vector<Row> rows(scope.rows.begin(), scope.rows.end());
  // Unlisted files become NotIndexed rows without a slot, so the fill reads them after the listed
  // rows.
  for (const std::string& name : scope.unlisted) rows.push_back({name, NotIndexed, kNoEntry});
  WatchedHost watched(scope.host);
  const std::vector<std::string> leftOut =
      fillIndexFromRows(rows, scope.index, scope.header, watched.host());
  // A song that could not be read would drop out of the index unseen: the
  // disk keeps the index it had.
  if (watched.failed()) {
    scope.index = before;
    return false;
  }
  if (!saveOrTakeBack(scope, before)) return false;
  if (!leftOut.empty())
    scope.host.showMessage(scope.host.ctx, indexFullText(leftOut).c_str(), nullptr);
  return true;
}

}  // namespace

bool createIndexJob(const IndexScope& scope) {
  // The copy is taken before newIndex wipes the index.
  const DiskIndex before = scope.index;
  newIndex(scope.index);
  return buildIndex(scope, before);
}

bool rebuildIndexJob(const IndexScope& scope) {
  const DiskIndex before = scope.index;
  // clearEntries empties only the slots, so the disk title survives, unlike Create.
  clearEntries(scope.index);
  return buildIndex(scope, before);
}

bool refuseDamagedIndex(const IndexScope& scope) {
  const std::string damage = indexDamage(scope.index);
  // An empty damage text means a sound index, and the job goes on.
  if (damage.empty()) return false;
  const std::string text = std::string(kIndexDamagedText) + ": " + damage;
  const IndexHost& host = scope.host;
  // Without a way to ask, the damage is shown and the command is still refused.
  if (!host.askYesNo) {
    host.showMessage(host.ctx, text.c_str(), nullptr);
    return true;
  }
  // On Yes, Rebuild runs and saves by itself, but the job that asked still returns false and does
  // none of its own work.
  if (host.askYesNo(host.ctx, (text + "\n\n" + kOfferRebuildText).c_str(), kAppCaption))
    rebuildIndexJob(scope);
  return true;
}

bool addSongsJob(const IndexScope& scope) {
  if (refuseDamagedIndex(scope)) return false;
  const DiskIndex before = scope.index;
  WatchedHost watched(scope.host);
  // A song that cannot be read saves nothing, as in Create Index.
  if (!addSongs(scope.rows, scope.index, scope.header, watched.host()) || watched.failed()) {
    scope.index = before;
    return false;
  }
  return saveOrTakeBack(scope, before);
}

bool removeSongsJob(const IndexScope& scope) {
  if (refuseDamagedIndex(scope)) return false;
  const DiskIndex before = scope.index;
  removeSongs(scope.rows, scope.index);
  return saveOrTakeBack(scope, before);
}

bool diskTitleJob(const IndexScope& scope, std::string_view title) {
  // The first row is taken as the index row; an empty list, or any other first row, means there is
  // no PIANODIR.FIL.
  if (scope.rows.empty() || scope.rows[0].kind != IndexPresent) {
    scope.host.showMessage(scope.host.ctx, kNoIndexText, nullptr);
    return false;
  }
  if (refuseDamagedIndex(scope)) return false;
  const DiskIndex before = scope.index;
  setDiskTitle(scope.index, title);
  return saveOrTakeBack(scope, before);
}

bool moveSongsJob(const IndexScope& scope, size_t target) {
  if (refuseDamagedIndex(scope)) return false;
  const DiskIndex before = scope.index;
  reorderEntries(scope.index, scope.rows, target);
  return saveOrTakeBack(scope, before);
}

bool deleteIndexJob(const IndexHost& host) {
  // Only the file is removed; the index in memory is left as it is for the caller's next listing.
  const files::Status st = files::removeFile(*host.files, host.path(kIndexFileName));
  if (st.ok()) return true;
  host.reportError(host.ctx, st);
  return false;
}

}  // namespace flopdex
