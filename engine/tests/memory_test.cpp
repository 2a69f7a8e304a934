#include <gtest/gtest.h>

#include <set>

#include "engine_memory.h"

using engine_test::Block;

namespace {

class EngineMemory : public ::testing::Test {
 protected:
  void SetUp() override { engine::reset_native_memory(kFourGiB); }
  void TearDown() override { engine::reset_native_memory(kFourGiB); }
  static constexpr uint64_t kFourGiB = uint64_t{1} << 32;
};

TEST_F(EngineMemory, RejectsEmptyRequestsAndIgnoresEmptyReleases) {
  EXPECT_EQ(fh_op_alloc(0), 0u);
  EXPECT_EQ(fh_op_alloc(-5), 0u);
  const uint32_t block = fh_op_alloc(16);
  fh_op_free(0, 16);
  fh_op_free(block, 0);
  fh_op_free(block, -1);
  // The block is still live: a new request gets a different one.
  EXPECT_NE(fh_op_alloc(16), block);
}

TEST_F(EngineMemory, HandsOutAlignedDisjointBlocksAndNeverOffsetZero) {
  std::set<std::pair<uint32_t, uint32_t>> blocks;
  for (int32_t size = 1; size <= 40; ++size) {
    const uint32_t offset = fh_op_alloc(size);
    ASSERT_NE(offset, 0u);
    EXPECT_EQ(offset % 4, 0u) << size;
    blocks.insert({offset, offset + static_cast<uint32_t>(size)});
  }
  uint32_t previous_end = 0;
  for (const auto& [begin, end] : blocks) {
    EXPECT_GE(begin, previous_end);
    previous_end = end;
  }
}

TEST_F(EngineMemory, ReusesReleasedBlocksAndCoalescesNeighbours) {
  const uint32_t a = fh_op_alloc(100);
  const uint32_t b = fh_op_alloc(100);
  const uint32_t c = fh_op_alloc(100);
  fh_op_free(b, 100);
  EXPECT_EQ(fh_op_alloc(100), b);
  fh_op_free(a, 100);
  fh_op_free(b, 100);
  // The two neighbours merged into one free range that a larger request fits.
  EXPECT_EQ(fh_op_alloc(200), a);
  fh_op_free(a, 200);
  fh_op_free(c, 100);
  EXPECT_EQ(fh_op_alloc(300), a);
}

TEST_F(EngineMemory, RepeatedCallsDoNotGrowMemory) {
  auto one_round = [] {
    const uint32_t big = fh_op_alloc(3 << 20);
    const uint32_t small = fh_op_alloc(12);
    const uint32_t medium = fh_op_alloc(70000);
    fh_op_free(small, 12);
    fh_op_free(big, 3 << 20);
    fh_op_free(medium, 70000);
  };
  one_round();
  const uint64_t after_first = engine::memory_size();
  for (int i = 0; i < 100; ++i) one_round();
  EXPECT_EQ(engine::memory_size(), after_first);
}

TEST_F(EngineMemory, GrowsInWholePagesUpToTheCeiling) {
  engine::reset_native_memory(4 * engine::kPageBytes);
  const uint64_t before = engine::memory_size();
  const uint32_t block = fh_op_alloc(100000);
  ASSERT_NE(block, 0u);
  EXPECT_EQ(engine::memory_size() % engine::kPageBytes, 0u);
  EXPECT_GE(engine::memory_size(), uint64_t{block} + 100000);
  EXPECT_GT(engine::memory_size(), before);
  EXPECT_EQ(fh_op_alloc(200000), 0u);
  // A request that fits what is left still succeeds.
  EXPECT_NE(fh_op_alloc(1000), 0u);
}

TEST_F(EngineMemory, IgnoresReleasesOfRangesThatAreNotLiveBlocks) {
  const uint32_t a = fh_op_alloc(64);
  const uint32_t b = fh_op_alloc(64);
  fh_op_free(a, 64);
  fh_op_free(a, 64);       // twice
  fh_op_free(a + 8, 16);   // inside a free block
  fh_op_free(b + 2, 8);    // misaligned
  fh_op_free(0xFFFFFF00u, 64);  // above everything handed out
  EXPECT_EQ(fh_op_alloc(64), a);
  EXPECT_NE(fh_op_alloc(64), b);
}

TEST_F(EngineMemory, WorkingMemoryThatCannotBeHadEndsTheOperation) {
  engine::reset_native_memory(8 * engine::kPageBytes);
  const uint64_t size_before = engine::memory_size();
  {
    engine::Scratch scratch;
    scratch.take<uint8_t>(1000);
    EXPECT_THROW(scratch.take<float>(1 << 20), engine::OutOfWorkingMemory);
  }
  // Everything the failed operation took is back: the whole memory can be handed out again.
  const uint32_t all = fh_op_alloc(static_cast<int32_t>(8 * engine::kPageBytes - 2 * engine::kPageBytes));
  EXPECT_NE(all, 0u);
  EXPECT_GE(engine::memory_size(), size_before);
}

TEST_F(EngineMemory, VersionRecord) {
  Block out = engine_test::output_block(fh::version_record::kBytes);
  EXPECT_EQ(fh_op_v(out.offset()), fh::version_record::kBytes);
  EXPECT_EQ(engine_test::read_u32(out.data() + fh::version_record::kVersion), fh::kInterfaceVersion);
  EXPECT_EQ(fh_op_v(0), 0u);
  // A block that would reach past the end of memory is refused.
  EXPECT_EQ(fh_op_v(static_cast<uint32_t>(engine::memory_size() - 2)), 0u);
}

}  // namespace
