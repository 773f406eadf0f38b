/*
 * Measures the room of a blank disk by formatting an image in memory, then packs songs in the
 * given order onto successive disks. Only the last disk takes songs: a song that does not fit
 * opens a new disk, and earlier disks are never filled again.
 */
#include "packplan.h"

#include "diskindex.h"

namespace flopdex {

uint32_t DiskRoom::songClusters() const {
  const uint32_t index = clustersFor(indexBytes);
  // The index's clusters come off the blank disk's free clusters. If the index alone needs more, 0
  // is returned rather than an unsigned wrap.
  return clusters > index ? clusters - index : 0;
}

DiskRoom roomOf(files::fat12::Size size) {
  files::fat12::Volume blank;
  blank.open(files::fat12::newImage(size, "", 0, 0, 0));
  DiskRoom room;
  room.clusterBytes = blank.geometry().clusterBytes;
  room.clusters = blank.freeClusters();
  room.slots = kSlotCount;
  room.indexBytes = kIndexSize;
  return room;
}

PackPlan planDisks(std::span<const uint64_t> songBytes, const DiskRoom& room) {
  PackPlan plan;
  const uint32_t capacity = room.songClusters();
  uint32_t used = 0;
  for (size_t i = 0; i < songBytes.size(); ++i) {
    const uint64_t need = (songBytes[i] + room.clusterBytes - 1) / room.clusterBytes;
    if (need > capacity || room.slots == 0) {
      plan.tooLarge.push_back(i);
      continue;
    }
    // A new disk opens when the current one has all its slots taken or lacks the clusters for this
    // song.
    if (plan.disks.empty() || plan.disks.back().size() >= room.slots || used + need > capacity) {
      plan.disks.emplace_back();
      used = 0;
    }
    plan.disks.back().push_back(i);
    used += uint32_t(need);
  }
  return plan;
}

}  // namespace flopdex
