#include "fileio.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

#include <cstdint>

namespace cli {

Block::Block(size_t size) : data_(std::make_unique_for_overwrite<uint8_t[]>(size)), size_(size) {
#ifdef __linux__
  // A song of megabytes would otherwise cost a page fault per 4 KiB read or
  // written, more than its conversion; huge pages take a few hundred times
  // fewer. Only the whole 2 MiB pages inside the block are asked for.
  constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
  const uintptr_t start = reinterpret_cast<uintptr_t>(data_.get());
  const uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = (start + size) & ~(kHugePage - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#endif
}

}  // namespace cli
