#include "encodefile.h"

#include <algorithm>
#include <memory>
#include <new>

namespace encodora {

namespace {

std::string nameOf(const std::string& path, std::string_view separators) {
  const size_t cut = path.find_last_of(separators);
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The song converted under the name it will have (its fileName field).
bool convert(std::span<const uint8_t> midi, const OutputName& name,
             std::unique_ptr<uint8_t[]>& block, size_t size, ConvertResult& r) {
  if (!block) block.reset(new (std::nothrow) uint8_t[size]);
  if (!block) return false;
  r = convertMidiToEseq(midi, {block.get(), size}, name.name());
  return true;
}

// The output name moved into the destination's folder; false when the
// path would not fit.
bool moveInto(OutputName& name, const Destination& to) {
  const std::string file = name.name();
  std::string path = to.folder;
  if (!path.empty() && path.back() != '/' && path.back() != '\\')
    path +=
        path.find('\\') != std::string::npos && path.find('/') == std::string::npos ? '\\' : '/';
  const size_t namePos = path.size();
  path += file;
  if (path.size() >= sizeof name.path) return false;
  std::copy_n(path.c_str(), path.size() + 1, name.path);
  name.namePos = namePos;
  return true;
}

EncodeOutcome failed(std::string path, const char* message) {
  EncodeOutcome o;
  o.end = EncodeEnd::Failed;
  o.status.path = std::move(path);
  o.message = message;
  return o;
}

}  // namespace

std::string renamedLine(const Renamed& r) {
  return r.input + " -> " + r.output + " (" + r.why + ")";
}

EncodeOutcome encodeFile(const files::FileOps& ops, const std::string& path, const Naming& naming,
                         EncodeBatch& batch, const AskExisting& ask, const Destination& to) {
  const files::FileOps& out = to.ops ? *to.ops : ops;
  EncodeOutcome o;
  files::Block input;
  if (files::Status s = files::readWholeFile(ops, path, input); !s.ok()) {
    o.end = EncodeEnd::Failed;
    o.status = s;
    return o;
  }
  OutputName name;
  if (const char* refusal =
          makeOutputName(path, ".FIL", naming.separators, naming.upper, naming.decode, name))
    return failed(path, refusal);
  if (to.ops && !moveInto(name, to)) return failed(path, kPathTooLong);
  const std::string natural = name.path;
  // Within the batch the order alone decides: the disk is not looked at.
  if (const char* refusal = claimOutputName(name, batch.given, [](const char*) { return false; }))
    return failed(path, refusal);
  std::string why;
  if (name.fallback) why = "no character of its name fits an 8.3 name";
  if (natural != name.path)
    why += (why.empty() ? "" : "; ") + nameOf(natural, naming.separators) +
           " is the output of an earlier file";

  const std::span<const uint8_t> midi = input.bytes();
  const size_t size = worstCaseOutputSize(midi.size());
  std::unique_ptr<uint8_t[]> block;
  ConvertResult r;
  if (!convert(midi, name, block, size, r)) return failed(path, kNoMemory);
  if (!r.ok()) return failed(path, r.message() ? r.message() : kNoMemory);

  files::FileInfo info;
  files::Error error = 0;
  bool replace = false;
  o.outPath = name.path;
  // An output that is the input (a link, another letter case) is refused
  // before any question.
  if (files::Status s = &out == &ops ? files::checkNotInput(ops, path, name.path) : files::Status{};
      !s.ok()) {
    o.aboutOutput = true;
    o.end = EncodeEnd::Failed;
    o.status = s;
    return o;
  }
  if (!out.info(out.ctx, name.path, info, error)) {
    o.aboutOutput = true;
    o.end = EncodeEnd::Failed;
    o.status = {error, name.path};
    return o;
  }
  if (info.kind == files::Kind::Regular) {
    o.aboutOutput = true;
    if (info.readOnly) {
      o.end = EncodeEnd::Failed;
      o.status = {files::kReadOnly, name.path};
      return o;
    }
    if (!ask) return o.end = EncodeEnd::Exists, o;
    switch (ask(name.path, info, r.size)) {
      case Existing::Replace:
        replace = true;
        break;
      case Existing::KeepBoth: {
        const std::string standing = name.name();
        const auto exists = [&out](const char* p) {
          files::FileInfo i;
          files::Error e = 0;
          // What cannot be looked at is no free name either.
          return !out.info(out.ctx, p, i, e) || i.kind != files::Kind::Missing;
        };
        if (const char* refusal = claimOutputName(name, batch.given, exists))
          return failed(path, refusal);
        why += (why.empty() ? "" : "; ") + standing + " stands on disk and is kept";
        if (!convert(midi, name, block, size, r) || !r.ok())
          return failed(path, r.message() ? r.message() : kNoMemory);
        o.outPath = name.path;
        break;
      }
      case Existing::Skip:
        ++batch.skipped;
        return o.end = EncodeEnd::Skipped, o;
      case Existing::Cancel:
        return o.end = EncodeEnd::Cancelled, o;
    }
  }
  o.aboutOutput = true;
  if (files::Status s = files::createFile(out, name.path, {block.get(), r.size}, replace,
                                          &out == &ops ? path : std::string());
      !s.ok()) {
    o.end = s.error == files::kExists ? EncodeEnd::Exists : EncodeEnd::Failed;
    o.status = s;
    return o;
  }
  if (!why.empty())
    batch.renamed.push_back({nameOf(path, naming.separators), name.name(), std::move(why)});
  return o;
}

}  // namespace encodora
