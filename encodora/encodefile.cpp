/*
 * Runs one MIDI file through to a song on disk. It reads the input and makes the 8.3 name with
 * makeOutputName, moves that name into a destination folder when one is given, and claims a name
 * within the batch by order alone. It then converts into a worst-case block and checks the target
 * against the input and the disk. A standing regular file is asked about before createFile writes
 * the song. Reasons for any name other than the file's own are gathered along the way and kept in
 * batch.renamed.
 */
#include "encodefile.h"

#include <cstring>
#include <memory>
#include <new>

namespace encodora {

namespace {

// Takes the text after the last separator, or the whole path when none occurs; "C:\\M\\a.mid" with
// ":\\/" gives "a.mid".
std::string nameOf(const std::string& path, std::string_view separators) {
  const size_t cut = path.find_last_of(separators);
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The song converted under the name it will have (its fileName field).
bool convert(std::span<const uint8_t> midi, const OutputName& name,
             std::unique_ptr<uint8_t[]>& block, size_t size, ConvertResult& r) {
  // The block is allocated only on the first call and reused when a Keep Both rename needs the
  // song converted again; false means that allocation failed.
  if (!block) block.reset(new (std::nothrow) uint8_t[size]);
  if (!block) return false;
  r = convertMidiToEseq(midi, {block.get(), size}, name.name());
  return true;
}

EncodeOutcome failed(std::string path, const char* message) {
  EncodeOutcome o;
  o.end = EncodeEnd::Failed;
  o.status.path = std::move(path);
  o.message = message;
  return o;
}

// The name beside the input moved into the destination's folder.
bool moveInto(OutputName& name, const Destination& into) {
  // The folder carries its own separator, so plain concatenation gives the path; 256 bytes or more
  // would leave no room for the NUL that memcpy copies, so name stays unchanged.
  const std::string moved = into.folder + name.name();
  if (moved.size() >= kOutputPathSize) return false;
  std::memcpy(name.path, moved.c_str(), moved.size() + 1);
  name.namePos = into.folder.size();
  return true;
}

}  // namespace

std::string renamedLine(const Renamed& r) {
  return r.input + " -> " + r.output + " (" + r.why + ")";
}

EncodeOutcome encodeFile(const files::FileOps& in, const std::string& path, const Naming& naming,
                         EncodeBatch& batch, const AskExisting& ask, const Destination* into) {
  const files::FileOps& ops = into ? *into->ops : in;
  // A folder reached through the input's own operations may hold the input.
  const bool elsewhere = &ops != &in;
  EncodeOutcome o;
  files::Block input;
  if (files::Status s = files::readWholeFile(in, path, input); !s.ok()) {
    o.end = EncodeEnd::Failed;
    o.status = s;
    return o;
  }
  OutputName name;
  if (const char* refusal =
          makeOutputName(path, ".FIL", naming.separators, naming.upper, naming.decode, name))
    return failed(path, refusal);
  if (into && !moveInto(name, *into)) return failed(path, kPathTooLong);
  // Kept so a change made by claimOutputName can be detected and the displaced name quoted in the
  // reason.
  const std::string natural = name.path;
  // Within the batch the order alone decides: the disk is not looked at.
  if (const char* refusal = claimOutputName(name, batch.given, [](const char*) { return false; }))
    return failed(path, refusal);
  std::string why;
  // why gathers every reason, joined by "; ".
  if (name.fallback) why = "no character of its name fits an 8.3 name";
  if (natural != name.path)
    why += (why.empty() ? "" : "; ") + nameOf(natural, naming.separators) +
           " is the output of an earlier file";

  const std::span<const uint8_t> midi = input.bytes();
  // Converting into the worst-case size means OutputFull cannot arise, so one pass suffices, and
  // the same block serves a reconversion under another name.
  const size_t size = worstCaseOutputSize(midi.size());
  std::unique_ptr<uint8_t[]> block;
  ConvertResult r;
  if (!convert(midi, name, block, size, r)) return failed(path, kNoMemory);
  // A result that is not Ok but has no message, such as OutputFull, is reported as kNoMemory.
  if (!r.ok()) return failed(path, r.message() ? r.message() : kNoMemory);

  files::FileInfo info;
  files::Error error = 0;
  bool replace = false;
  o.outPath = name.path;
  // An output that is the input (a link, another letter case) is refused
  // before any question; a song going to other operations cannot be.
  if (files::Status s = elsewhere ? files::Status{} : files::checkNotInput(ops, path, name.path);
      !s.ok()) {
    o.aboutOutput = true;
    o.end = EncodeEnd::Failed;
    o.status = s;
    return o;
  }
  // A path that cannot be looked at fails the job, blamed on the output.
  if (!ops.info(ops.ctx, name.path, info, error)) {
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
    // With nobody to ask, nothing is written and the caller gets Exists.
    if (!ask) return o.end = EncodeEnd::Exists, o;
    switch (ask(name.path, info, r.size)) {
      case Existing::Replace:
        replace = true;
        break;
      case Existing::KeepBoth: {
        // Captured before claimOutputName changes name, for the reason text.
        const std::string standing = name.name();
        const auto exists = [&ops](const char* p) {
          files::FileInfo i;
          files::Error e = 0;
          // What cannot be looked at is no free name either.
          return !ops.info(ops.ctx, p, i, e) || i.kind != files::Kind::Missing;
        };
        if (const char* refusal = claimOutputName(name, batch.given, exists))
          return failed(path, refusal);
        why += (why.empty() ? "" : "; ") + standing + " stands on disk and is kept";
        // Converted again because the new name is written into the song's fileName field.
        if (!convert(midi, name, block, size, r) || !r.ok())
          return failed(path, r.message() ? r.message() : kNoMemory);
        o.outPath = name.path;
        break;
      }
      case Existing::Skip:
        // The batch counts only outputs skipped at the user's answer.
        ++batch.skipped;
        return o.end = EncodeEnd::Skipped, o;
      case Existing::Cancel:
        return o.end = EncodeEnd::Cancelled, o;
    }
  }
  o.aboutOutput = true;
  // The input path goes to createFile only when the output shares the input's operations; replace
  // is true only after a Replace answer.
  if (files::Status s = files::createFile(ops, name.path, {block.get(), r.size}, replace,
                                          elsewhere ? std::string() : path);
      !s.ok()) {
    // A kExists from the write is reported as Exists, not as a plain failure.
    o.end = s.error == files::kExists ? EncodeEnd::Exists : EncodeEnd::Failed;
    o.status = s;
    return o;
  }
  // Only names changed by fallback, batch order or Keep Both are listed, with the input's name
  // without its folder.
  if (!why.empty())
    batch.renamed.push_back({nameOf(path, naming.separators), name.name(), std::move(why)});
  return o;
}

}  // namespace encodora
