// Random jobs on random in-memory disks, each with a failure at a random
// operation: whatever fails, once the next job has recovered the folder
// every file is as it was or every file as the job meant, no handle stays
// open and no temporary file remains. And random journals, which the
// recovery reads without harm.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fault_files.h"
#include "files.h"
#include "fuzz_input.h"
#include "memory_files.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Disk = std::map<std::string, Bytes>;

using fuzzing::Input;

const char* const kNames[] = {"A.FIL", "B.FIL", "PIANODIR.FIL", "C.MID"};

std::string pickName(Input& in) { return kNames[in.next() % 4]; }

Bytes content(Input& in) {
  Bytes b(in.next() % 24);
  uint8_t seed = in.next();
  for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(seed + i);
  return b;
}

Disk regularFiles(const files::MemoryFiles& m) {
  Disk disk;
  for (const auto& [path, f] : m.files)
    if (f->kind == files::Kind::Regular) disk[path] = f->bytes;
  return disk;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  files::MemoryFiles memory;
  for (const char* name : kNames) {
    uint8_t how = in.next() % 8;
    if (how < 3) continue;  // absent
    files::MemoryFile& f =
        memory.put(name, content(in), how == 3 ? files::Kind::Folder : files::Kind::Regular);
    f.readOnly = how == 4;
  }
  const Disk before = regularFiles(memory);

  // The job and what the disk holds when it has run to its end.
  std::vector<files::Change> changes;
  std::vector<Bytes> contents(4);
  Disk after = before;
  uint8_t job = in.next() % 6;
  if (job == 5) {
    // A journal of the input's bytes, beside a temporary file it may name.
    memory.put("ESEQ0001.TMP", content(in));
    memory.put(files::kJournalName, Bytes(in.data, in.data + in.size));
    files::FaultFiles fault(memory.ops());
    fault.failAt = size ? data[0] % 24 : 0;
    files::recoverFolder(fault.ops(), "", ~uint64_t(0));
    if (memory.openCount() != 0) __builtin_trap();
    return 0;
  }
  std::string a = pickName(in), b = pickName(in);
  Bytes bytes = content(in);
  if (job == 0) {
    after[a] = bytes;
  } else if (job == 1) {
    after[a] = bytes;
  } else if (job == 2) {
    for (size_t i = 0, n = 1 + in.next() % 3; i < n; ++i) {
      contents[i] = content(in);
      changes.push_back({files::ChangeKind(in.next() % 3), pickName(in), contents[i]});
    }
    for (auto kind :
         {files::ChangeKind::Create, files::ChangeKind::Replace, files::ChangeKind::Remove})
      for (const files::Change& c : changes) {
        if (c.kind != kind) continue;
        if (kind == files::ChangeKind::Remove)
          after.erase(c.path);
        else
          after[c.path] = Bytes(c.bytes.begin(), c.bytes.end());
      }
  } else if (job == 3) {
    if (after.count(a)) {
      after[b] = after[a];
      if (a != b) after.erase(a);
    }
  } else {
    after.erase(a);
  }

  files::FaultFiles fault(memory.ops());
  fault.failAt = in.next() % 48;
  const files::Error codes[] = {EIO, ENOSPC, files::kExists};
  fault.code = codes[in.next() % 3];
  files::FileOps ops = fault.ops();
  files::Status status;
  switch (job) {
    case 0:
      status = files::replaceFile(ops, a, bytes);
      break;
    case 1:
      status = files::createFile(ops, a, bytes, (in.next() & 1) != 0);
      break;
    case 2:
      status = files::replaceTogether(ops, changes);
      break;
    case 3:
      status = files::renameFile(ops, a, b);
      break;
    default:
      status = files::removeFile(ops, a);
      break;
  }

  if (memory.openCount() != 0) __builtin_trap();
  if (!files::recoverFolder(memory.ops(), "", ~uint64_t(0)).status.ok()) __builtin_trap();
  Disk now = regularFiles(memory);
  if (memory.openCount() != 0) __builtin_trap();
  if (now != before && now != after) __builtin_trap();
  if (status.ok() && now != after) __builtin_trap();
  if (!status.ok() && status.path.empty()) __builtin_trap();
  return 0;
}
