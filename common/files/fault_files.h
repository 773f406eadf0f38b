// A FileOps that passes every operation on to another one and makes the
// Nth of the kinds it counts fail, for tests that run a job once per
// operation it makes and check what each failure leaves on disk.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "files.h"

namespace files {

// Operation kinds, as bits.
enum FaultOp : uint32_t {
  kOpInfo = 1u << 0,
  kOpOpenRead = 1u << 1,
  kOpRead = 1u << 2,
  kOpCreate = 1u << 3,
  kOpWrite = 1u << 4,
  kOpFlush = 1u << 5,
  kOpClose = 1u << 6,
  kOpRename = 1u << 7,
  kOpRemove = 1u << 8,
  kOpCopyAttributes = 1u << 9,
  kOpFlushFolder = 1u << 10,
  kOpResolveLink = 1u << 11,
  kOpSetModified = 1u << 12,
  kOpListFolder = 1u << 13,
  kOpMap = 1u << 14,
  kAllOps = (1u << 15) - 1,
};

const char* faultOpName(uint32_t op);

struct FaultFiles {
  explicit FaultFiles(const FileOps& over) : inner(over) {}

  FileOps inner;
  uint32_t kinds = kAllOps;  // the operations counted
  uint64_t failAt = 0;       // the first counted call that fails, from 1; 0: none
  uint64_t failCount = 1;    // how many counted calls fail from there
  // The code the failures report. 5 is EIO on POSIX and ERROR_ACCESS_DENIED
  // on Windows.
  Error code = 5;

  // Called before every operation, counted or not, with its kind: a test
  // does there what another program could do at that moment.
  std::function<void(uint32_t op)> before;

  // With `record`, every operation, counted or not, as "op NAME" (a
  // rename "rename FROM -> TO"; a handle's operation names its file).
  bool record = false;
  std::vector<std::string> log;
  std::map<Handle, std::string> handleNames;

  uint64_t calls = 0;     // counted calls so far
  uint64_t injected = 0;  // failures made so far
  uint32_t lastFailed = 0;

  // The operations over this record; it must outlive them. A failed write
  // writes the first half of its bytes, as a disk that fills up does; a
  // failed close releases the handle; any other failure does nothing.
  FileOps ops();
};

}  // namespace files
