// Which song goes onto which disk when a collection is packed: songs in the
// order given, each disk taking songs while the next one fits in its free
// clusters (PIANODIR.FIL's clusters counted) and its index has a free
// slot. Portable: sizes in, disk numbers out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fat12.h"

namespace flopdex {

struct DiskRoom {
  uint64_t clusterBytes = 0;
  uint32_t clusters = 0;    // free clusters of a blank disk
  size_t slots = 0;         // songs the index holds
  uint64_t indexBytes = 0;  // PIANODIR.FIL
  // Clusters a song's bytes take.
  uint32_t clustersFor(uint64_t bytes) const {
    return uint32_t((bytes + clusterBytes - 1) / clusterBytes);
  }
  // Clusters left for songs on a blank disk with its index.
  uint32_t songClusters() const;
};

// The room of a blank disk of this size, measured on a blank image.
DiskRoom roomOf(files::fat12::Size size);

struct PackPlan {
  std::vector<std::vector<size_t>> disks;  // song numbers, in order, per disk
  std::vector<size_t> tooLarge;            // songs no blank disk holds
};

// Plans the disks for songs of these sizes. A song too large for a blank
// disk is left out and listed; the others keep their order.
PackPlan planDisks(std::span<const uint64_t> songBytes, const DiskRoom& room);

}  // namespace flopdex
