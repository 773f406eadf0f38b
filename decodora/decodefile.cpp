#include "decodefile.h"

#include <algorithm>
#include <memory>

#include "bytes.h"
#include "convert.h"

namespace decodora {

namespace {

// A long song is on its way to the disk before its end is reached.
constexpr size_t kBufferSize = size_t(1) << 20;

// Opens the output on its first bytes. A failure is kept by the file, and
// the bytes after it are taken and dropped, so that the conversion still
// comes to its own verdict on the song, which is told first.
class FileSink final : public bytes::ByteSink {
 public:
  explicit FileSink(files::OutputFile& file) : file_(file) {}

  bool write(std::span<const uint8_t> bytes) override {
    file_.open();
    file_.append(bytes);
    return true;
  }
  bool writeAt(size_t pos, std::span<const uint8_t> bytes) override {
    file_.writeAt(pos, bytes);
    return true;
  }

 private:
  files::OutputFile& file_;
};

// Counts what a conversion would write, for the question before a
// replacement.
class CountingSink final : public bytes::ByteSink {
 public:
  bool write(std::span<const uint8_t>) override { return true; }
  bool writeAt(size_t, std::span<const uint8_t>) override { return true; }
};

}  // namespace

DecodeOutcome decodeFile(const files::FileOps& ops, const std::string& in, const std::string& out,
                         const AskReplace& ask) {
  return decodeFile(ops, in, ops, out, ask);
}

DecodeOutcome decodeFile(const files::FileOps& inOps, const std::string& in,
                         const files::FileOps& ops, const std::string& out, const AskReplace& ask) {
  DecodeOutcome o;
  // An output that is the input is refused before anything is read or
  // written; in and out of different places are different files.
  const std::string input = &inOps == &ops ? in : std::string();
  if (files::Status s = files::checkNotInput(ops, input, out); !s.ok())
    return o.end = DecodeEnd::WriteFailed, o.status = s, o;
  files::Block song;
  if (files::Status s = files::mapWholeFile(inOps, in, song); !s.ok())
    return o.end = DecodeEnd::LoadFailed, o.status = s, o;
  const size_t size = std::min(worstCaseOutputSize(song.size), kBufferSize);
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size]);
  if (!buffer) return o.end = DecodeEnd::LoadFailed, o.status = {files::kOutOfMemory, in}, o;
  const auto badSong = [&o](const ConvertResult& r) {
    o.end = DecodeEnd::BadSong;
    o.badSong = r.message() ? r.message() : kCorrupt;
    return o;
  };

  // An output that stands is asked about once the song is known to convert
  // and the size of the new file is known: a pass that writes nothing
  // (the question is rare, the conversion fast). What cannot be looked at
  // is left to the output's own checks.
  bool replace = false;
  files::FileInfo info;
  files::Error error = 0;
  if (ask && ops.info(ops.ctx, out.c_str(), info, error) && info.kind == files::Kind::Regular) {
    CountingSink counting;
    const ConvertResult r = convertEseqToMidi(song.bytes(), {buffer.get(), size}, &counting);
    if (!r.ok()) return badSong(r);
    if (info.readOnly) return o.end = DecodeEnd::WriteFailed, o.status = {files::kReadOnly, out}, o;
    if (!ask(out, info, r.size)) return o.end = DecodeEnd::Declined, o;
    replace = true;
  }
  files::OutputFile file(ops, out, replace, input);
  FileSink sink(file);
  const ConvertResult r = convertEseqToMidi(song.bytes(), {buffer.get(), size}, &sink);
  if (!r.ok()) return badSong(r);
  o.size = r.size;
  o.status = file.commit();
  if (o.status.error == files::kExists)
    o.end = DecodeEnd::Exists;
  else if (!o.status.ok())
    o.end = DecodeEnd::WriteFailed;
  return o;
}

}  // namespace decodora
