/*
 * Checks how songs are packed onto blank FAT12 floppies. roomOf gives each format's cluster size,
 * cluster count and slots. planDisks deals song sizes onto disks in their given order, starting a
 * new disk when the next song would exceed the clusters or slots left. Songs that no blank disk
 * could hold are listed in tooLarge and placed on no disk.
 */
#include "packplan.h"

#include <gtest/gtest.h>

#include <vector>

namespace flopdex {
namespace {

using Disks = std::vector<std::vector<size_t>>;

TEST(PackPlan, BlankDisksHaveTheRoomOfTheirFormat) {
  const DiskRoom hd = roomOf(files::fat12::Size::k1440K);
  EXPECT_EQ(hd.clusterBytes, 512u);
  EXPECT_EQ(hd.clusters, 2847u);
  EXPECT_EQ(hd.slots, 60u);
  EXPECT_EQ(hd.songClusters(), 2835u);  // 12 clusters of PIANODIR.FIL
  const DiskRoom dd = roomOf(files::fat12::Size::k720K);
  EXPECT_EQ(dd.clusterBytes, 1024u);
  EXPECT_EQ(dd.clusters, 713u);
  EXPECT_EQ(dd.songClusters(), 707u);
}

struct PlanCase {
  const char* what;
  std::vector<uint64_t> sizes;
  Disks disks;
  // Indices of songs larger than a whole blank disk.
  std::vector<size_t> tooLarge;
};

std::vector<uint64_t> repeat(size_t n, uint64_t bytes) { return std::vector<uint64_t>(n, bytes); }
// The indices from..to-1, one disk's run of songs.
std::vector<size_t> upTo(size_t from, size_t to) {
  std::vector<size_t> v;
  for (size_t i = from; i < to; ++i) v.push_back(i);
  return v;
}

TEST(PackPlan, DisksFillInOrderUpToTheirClustersAndSlots) {
  // 1451520 is 2835 × 512, the whole song room of a 1440K disk. Sizes round up to whole clusters,
  // so 1450496 (2833 clusters) plus 1024 fits exactly, but plus 1025 needs 2836.
  const PlanCase cases[] = {
      {"a song filling the last cluster", {1451520}, {{0}}, {}},
      {"a song one byte under it", {1451519}, {{0}}, {}},
      {"a song one byte over it", {1451521}, {}, {0}},
      {"a song one cluster too large", {1452032}, {}, {0}},
      {"two songs meeting at the last cluster", {1450496, 1024}, {{0, 1}}, {}},
      {"the second song one byte too many", {1450496, 1025}, {{0}, {1}}, {}},
      {"a byte takes a whole cluster", {1450496, 1024, 1}, {{0, 1}, {2}}, {}},
      {"an empty song takes no cluster", {1451520, 0}, {{0, 1}}, {}},
      {"59 songs", repeat(59, 1), {upTo(0, 59)}, {}},
      {"exactly 60 songs", repeat(60, 1), {upTo(0, 60)}, {}},
      {"61 songs", repeat(61, 1), {upTo(0, 60), {60}}, {}},
      {"121 songs", repeat(121, 1), {upTo(0, 60), upTo(60, 120), {120}}, {}},
      {"a later small song does not jump ahead", {1000000, 500000, 100}, {{0}, {1, 2}}, {}},
      {"the others go on around a song too large", {100, 2000000, 100}, {{0, 2}}, {1}},
      {"nothing", {}, {}, {}},
  };
  const DiskRoom room = roomOf(files::fat12::Size::k1440K);
  for (const PlanCase& c : cases) {
    const PackPlan plan = planDisks(c.sizes, room);
    EXPECT_EQ(plan.disks, c.disks) << c.what;
    EXPECT_EQ(plan.tooLarge, c.tooLarge) << c.what;
  }
}

TEST(PackPlan, SmallDisksCountTheirLargerClusters) {
  const DiskRoom room = roomOf(files::fat12::Size::k720K);
  // 707 clusters of 1024 bytes left beside the index.
  EXPECT_EQ(planDisks(std::vector<uint64_t>{723968}, room).disks, (Disks{{0}}));
  EXPECT_EQ(planDisks(std::vector<uint64_t>{723969}, room).tooLarge, std::vector<size_t>{0});
  EXPECT_EQ(planDisks(std::vector<uint64_t>{722944, 1, 1}, room).disks, (Disks{{0, 1}, {2}}));
}

}  // namespace
}  // namespace flopdex
