#include "decodefile.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "bytes.h"
#include "convert.h"

namespace decodora {

namespace {

// A long song is on its way to the disk before its end is reached.
constexpr size_t kBufferSize = size_t(1) << 20;

// Opens the output on its first bytes, after the question. A failure is
// kept by the file, and the bytes after it are taken and dropped, so that
// the conversion still comes to its own verdict on the song, which is told
// first.
class FileSink final : public bytes::ByteSink {
 public:
  FileSink(const files::FileOps& ops, const std::string& out, const AskReplace& ask)
      : ops_(ops), out_(out), ask_(ask) {}

  bool write(std::span<const uint8_t> bytes) override {
    if (!decided_) decide();
    if (file_) file_->append(bytes);
    return true;
  }
  bool writeAt(size_t pos, std::span<const uint8_t> bytes) override {
    if (file_) file_->writeAt(pos, bytes);
    return true;
  }

  // After a conversion that succeeded.
  DecodeOutcome finish(uint64_t size) {
    DecodeOutcome o;
    o.size = size;
    if (!decided_) decide();
    if (refused_.error) return o.end = DecodeEnd::WriteFailed, o.status = refused_, o;
    if (declined_) return o.end = DecodeEnd::Declined, o;
    o.status = file_->commit();
    if (o.status.error == files::kExists)
      o.end = DecodeEnd::Exists;
    else if (!o.status.ok())
      o.end = DecodeEnd::WriteFailed;
    return o;
  }

 private:
  void decide() {
    decided_ = true;
    bool replace = false;
    files::FileInfo info;
    files::Error error = 0;
    // What cannot be looked at is left to the output's own checks.
    if (ask_ && ops_.info(ops_.ctx, out_.c_str(), info, error) &&
        info.kind == files::Kind::Regular) {
      if (info.readOnly) {
        refused_ = {files::kReadOnly, out_};
        return;
      }
      replace = ask_(out_, info);
      if (!replace) {
        declined_ = true;
        return;
      }
    }
    file_.emplace(ops_, out_, replace);
    file_->open();
  }

  const files::FileOps& ops_;
  const std::string& out_;
  const AskReplace& ask_;
  bool decided_ = false, declined_ = false;
  files::Status refused_;
  std::optional<files::OutputFile> file_;
};

}  // namespace

DecodeOutcome decodeFile(const files::FileOps& ops, const std::string& in, const std::string& out,
                         const AskReplace& ask) {
  DecodeOutcome o;
  files::Block song;
  if (files::Status s = files::mapWholeFile(ops, in, song); !s.ok())
    return o.end = DecodeEnd::LoadFailed, o.status = s, o;
  const size_t size = std::min(worstCaseOutputSize(song.size), kBufferSize);
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size]);
  if (!buffer) return o.end = DecodeEnd::LoadFailed, o.status = {files::kOutOfMemory, in}, o;
  FileSink sink(ops, out, ask);
  const ConvertResult r = convertEseqToMidi(song.bytes(), {buffer.get(), size}, &sink);
  if (!r.ok()) {
    o.end = DecodeEnd::BadSong;
    o.badSong = r.message() ? r.message() : kCorrupt;
    return o;
  }
  return sink.finish(r.size);
}

}  // namespace decodora
