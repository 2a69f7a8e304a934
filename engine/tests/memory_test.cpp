/*
 * Tests the engine allocator (fh_op_alloc, fh_op_free), memory growth under a ceiling, the
 * working-memory failure path of Scratch, the version record, and delivery of operation results
 * into caller blocks. The fixture resets native memory to a 4 GiB ceiling before and after every
 * test. Offsets in one test therefore never depend on another, and expectations such as "the next
 * block is `a`" rest on allocation starting afresh. Several tests depend on blocks requested in a
 * row lying next to each other and on freed ranges being reused and merged.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "contract.h"
#include "engine_memory.h"

using engine_test::Block;

namespace {

class EngineMemory : public ::testing::Test {
 protected:
  // The argument is the ceiling memory may grow to; resetting also discards every block handed out
  // before.
  void SetUp() override { engine::reset_native_memory(kFourGiB); }
  void TearDown() override { engine::reset_native_memory(kFourGiB); }
  static constexpr uint64_t kFourGiB = uint64_t{1} << 32;
};

TEST_F(EngineMemory, RejectsEmptyRequestsAndIgnoresEmptyReleases) {
  // Zero and negative sizes are refused with 0, which is never a valid block offset.
  EXPECT_EQ(fh_op_alloc(0), 0u);
  EXPECT_EQ(fh_op_alloc(-5), 0u);
  const uint32_t block = fh_op_alloc(16);
  // Releases with offset 0, or with zero or negative size, are ignored; the line after checks that
  // the block stayed live.
  fh_op_free(0, 16);
  fh_op_free(block, 0);
  fh_op_free(block, -1);
  // The block is still live: a new request gets a different one.
  EXPECT_NE(fh_op_alloc(16), block);
}

// Sizes 1–40 check that every block starts at a multiple of 4 and is non-zero. The set sorts by
// start, so each start at or past the previous end shows the blocks do not overlap.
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

// The expectations assume a, b and c lie back to back. Freeing a and b must merge them into 200
// bytes at a, and freeing that and c gives 300 bytes at a.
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

// The first round grows memory to what the three blocks need. Later rounds must fit entirely in
// the released ranges.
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
  // A ceiling of four pages, so growth is soon refused.
  engine::reset_native_memory(4 * engine::kPageBytes);
  const uint64_t before = engine::memory_size();
  const uint32_t block = fh_op_alloc(100000);
  ASSERT_NE(block, 0u);
  EXPECT_EQ(engine::memory_size() % engine::kPageBytes, 0u);
  // Memory grows only in whole pages and must cover the whole block.
  EXPECT_GE(engine::memory_size(), uint64_t{block} + 100000);
  EXPECT_GT(engine::memory_size(), before);
  // The ceiling cannot hold a 200000-byte block beside the first one, so the request fails with 0
  // rather than growing past it.
  EXPECT_EQ(fh_op_alloc(200000), 0u);
  // A request that fits what is left still succeeds.
  EXPECT_NE(fh_op_alloc(1000), 0u);
}

// Each release below names a range that is not exactly a live block: a block already freed, a part
// of a free block, a misaligned start, and an offset beyond anything handed out. a must come back
// on the next request, and b must stay live.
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

// Each case starts from fresh memory, so a and b lie side by side. A release that does not match a
// live block exactly must be ignored. This is checked by new blocks staying clear of both and by
// the 0xAA and 0xBB fill patterns surviving.
TEST_F(EngineMemory, IgnoresReleasesOfRangesInsideOrAroundLiveBlocks) {
  struct Case {
    const char* what;
    int64_t from_start;  // where the released range starts, from the first live block's start
    int32_t size;
  };
  const Case cases[] = {
      {"the middle of a live block", 16, 16},
      {"the middle of a live block, to its end", 32, 32},
      {"a larger range from a live block's start", 0, 128},
      {"a range over two live blocks", 0, 64 + 64 + 8},
      {"a smaller count from a live block's start", 0, 32},
      {"a range starting just before a live block", -8, 64},
  };
  for (const Case& c : cases) {
    engine::reset_native_memory(kFourGiB);
    const uint32_t a = fh_op_alloc(64);
    const uint32_t b = fh_op_alloc(64);
    std::memset(engine::at(a), 0xAA, 64);
    std::memset(engine::at(b), 0xBB, 64);
    fh_op_free(static_cast<uint32_t>(a + c.from_start), c.size);
    // Both blocks are still live: new blocks lie apart from them, and their bytes are as written.
    for (const int32_t size : {8, 16, 48, 64, 120, 136}) {
      const uint32_t block = fh_op_alloc(size);
      // A new block is apart when it starts at or after b's end or ends at or before a's start;
      // this relies on b following a.
      const bool apart = block >= b + 64 || (block + static_cast<uint32_t>(size) <= a);
      EXPECT_TRUE(apart) << c.what << ": a block of " << size << " at " << block - a;
    }
    EXPECT_EQ(std::vector<uint8_t>(engine::at(a), engine::at(a) + 64), std::vector<uint8_t>(64, 0xAA)) << c.what;
    EXPECT_EQ(std::vector<uint8_t>(engine::at(b), engine::at(b) + 64), std::vector<uint8_t>(64, 0xBB)) << c.what;
  }
}

// Under an eight-page ceiling, a Scratch that cannot get what `take` asks throws
// OutOfWorkingMemory. Leaving the scope must then return everything the Scratch took.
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
  // The output block is exactly the record size and canary-filled; fh_op_v returns the number of
  // bytes written.
  Block out = engine_test::output_block(fh::version_record::kBytes);
  EXPECT_EQ(fh_op_v(out.offset()), fh::version_record::kBytes);
  EXPECT_EQ(engine_test::read_u32(out.data() + fh::version_record::kVersion), fh::kInterfaceVersion);
  EXPECT_EQ(fh_op_v(0), 0u);
  // A block that would reach past the end of memory is refused.
  EXPECT_EQ(fh_op_v(static_cast<uint32_t>(engine::memory_size() - 2)), 0u);
}

// A raster of 40 × 30 with dark discs, and ROIs on them, for the operations whose results are delivered.
struct DeliveryInputs {
  // A 40 × 30 raster at level 210 with three discs at level 60, matching circle ROIs with ids 1–3,
  // and a settings record. These are the shared inputs of the delivery test.
  static constexpr uint32_t kWidth = 40, kHeight = 30;
  std::vector<uint8_t> gray = std::vector<uint8_t>(kWidth * kHeight, 210);
  std::vector<uint8_t> rois;
  std::vector<uint8_t> settings;

  explicit DeliveryInputs(uint32_t background_method) {
    // Each row is centre x, centre y and radius. The same numbers become the ROI records.
    const int discs[][3] = {{10, 10, 5}, {28, 12, 6}, {18, 22, 5}};
    for (const auto& disc : discs) {
      for (int y = 0; y < static_cast<int>(kHeight); ++y) {
        for (int x = 0; x < static_cast<int>(kWidth); ++x) {
          const int dx = x - disc[0], dy = y - disc[1];
          if (dx * dx + dy * dy <= disc[2] * disc[2]) gray[static_cast<size_t>(y) * kWidth + x] = 60;
        }
      }
    }
    namespace circle = fh::circle_record;
    // A list is a count followed by fixed-size records, and list_length(k, record bytes) is the
    // offset of record k.
    rois.resize(engine_test::list_length(3, circle::kBytes));
    engine_test::put_u32(rois.data() + fh::list::kCount, 3);
    for (uint32_t k = 0; k < 3; ++k) {
      uint8_t* record = rois.data() + engine_test::list_length(k, circle::kBytes);
      engine_test::put_u32(record + circle::kId, k + 1);
      engine_test::put_f32(record + circle::kCx, static_cast<float>(discs[k][0]));
      engine_test::put_f32(record + circle::kCy, static_cast<float>(discs[k][1]));
      engine_test::put_f32(record + circle::kRadius, static_cast<float>(discs[k][2]));
    }
    namespace layout = fh::settings_record;
    settings.resize(layout::kBytes);
    engine_test::put_u32(settings.data() + layout::kQuantMode, fh::kOpticalDensity);
    engine_test::put_u32(settings.data() + layout::kBackgroundMethod, background_method);
    engine_test::put_u32(settings.data() + layout::kRollingBallRadius, 9);
    engine_test::put_f32(settings.data() + layout::kSaturationWarnPercent, 5.0f);
  }
};

// For each case: start from fresh memory and stage the inputs. Run once into a fresh block of the
// case's capacity to get the expected bytes. Then run with the output over each input at shifts 0,
// 1 and 5, and at every 12th offset across 48 KiB where working memory begins. Each run must give
// the same bytes.
TEST_F(EngineMemory, ResultsArriveWhateverTheCallersBlockOverlaps) {
  // The caller's output range may lie where the operation takes its working memory, where the
  // remembered rolling-ball background lies, or over the operation's own input: the result still
  // arrives whole, and later calls stay right.
  struct Staged {
    Block gray, rgba, rois, settings;
  };
  constexpr uint32_t kWidth = DeliveryInputs::kWidth, kHeight = DeliveryInputs::kHeight, kPixels = kWidth * kHeight;
  struct Case {
    const char* what;
    uint32_t background_method;
    uint32_t capacity;
    std::function<uint32_t(const Staged&, uint32_t out)> run;
  };
  const auto detect = [](uint32_t method) {
    return [method](const Staged& in, uint32_t out) {
      // The threshold 0.8 passes as its float bits, and the output may hold up to 1024 circle
      // records.
      return fh_op_d(in.gray.offset(), kPixels, kWidth, kHeight, engine_test::float_bits(0.8f), fh::kDarkOnLight,
                     method, out, engine_test::list_length(1024, fh::circle_record::kBytes));
    };
  };
  const auto quantify = [](const Staged& in, uint32_t out) {
    return fh_op_q(in.gray.offset(), kPixels, kWidth, kHeight, in.rois.offset(), in.rois.size(), in.settings.offset(),
                   in.settings.size(), fh::kDarkOnLight, out, engine_test::list_length(3, fh::result_record::kBytes));
  };
  const Case cases[] = {
      {"quantification, annular", fh::kAnnular, engine_test::list_length(3, fh::result_record::kBytes), quantify},
      {"quantification, rolling ball", fh::kRollingBall, engine_test::list_length(3, fh::result_record::kBytes),
       quantify},
      {"detection, Otsu", 0, engine_test::list_length(1024, fh::circle_record::kBytes), detect(fh::kOtsu)},
      {"detection, adaptive", 0, engine_test::list_length(1024, fh::circle_record::kBytes), detect(fh::kAdaptive)},
      {"grey conversion", 0, kPixels,
       [](const Staged& in, uint32_t out) { return fh_op_g(in.rgba.offset(), 4 * kPixels, kWidth, kHeight, out); }},
      {"mask opening", 0, kPixels,
       [](const Staged& in, uint32_t out) { return fh_op_m(in.gray.offset(), kPixels, kWidth, kHeight, out); }},
      {"rolling-ball subtraction", 0, kPixels,
       [](const Staged& in, uint32_t out) { return fh_op_r(in.gray.offset(), kPixels, kWidth, kHeight, 9, out); }},
      {"resampling", 0, 4 * 27 * 20,
       [](const Staged& in, uint32_t out) {
         return fh_op_resample(in.rgba.offset(), 4 * kPixels, kWidth, kHeight, 4, 1, 27, 20, out);
       }},
      {"16-bit grey conversion", 0, 2 * kPixels / 2,
       [](const Staged& in, uint32_t out) {
         return fh_op_g16(in.rgba.offset(), 4 * kPixels, kWidth, kHeight / 2, 4, out);
       }},
  };
  for (const Case& c : cases) {
    engine::reset_native_memory(kFourGiB);
    const DeliveryInputs inputs(c.background_method);
    std::vector<uint8_t> rgba(4 * kPixels);
    for (uint32_t i = 0; i < kPixels; ++i) {
      // The four channels of each pixel differ (gray, gray + 7, gray + 14, gray + 21), so the RGBA
      // input is not uniform across its bytes.
      for (uint32_t k = 0; k < 4; ++k) rgba[4 * i + k] = static_cast<uint8_t>(inputs.gray[i] + 7 * k);
    }
    const Staged staged{engine_test::stage(inputs.gray), engine_test::stage(rgba), engine_test::stage(inputs.rois),
                        engine_test::stage(inputs.settings)};
    std::vector<uint8_t> expected;
    {
      const Block own = engine_test::output_block(c.capacity);
      const uint32_t written = c.run(staged, own.offset());
      // The result must be larger than an empty list header (list_length(0, 1)), so an empty or
      // refused run cannot pass as expected.
      ASSERT_GT(written, engine_test::list_length(0, 1)) << c.what;
      expected.assign(own.data(), own.data() + written);
    }
    // Over the inputs: the result replaces them, computed from them as they were.
    for (const Block* input : {&staged.gray, &staged.rgba}) {
      for (const uint32_t shift : {0u, 1u, 5u}) {
        const std::vector<uint8_t> kept(input->data(), input->data() + input->size());
        const uint32_t out = input->offset() + shift;
        // Only shifts where the whole result fits inside the input block are run. The output then
        // starts on the input itself and overwrites it.
        if (shift + expected.size() <= input->size()) {
          ASSERT_EQ(c.run(staged, out), expected.size()) << c.what << ", output over an input";
          EXPECT_EQ(std::vector<uint8_t>(engine::at(out), engine::at(out) + expected.size()), expected)
              << c.what << ", output over an input, shifted by " << shift;
        }
        // Restores the input, which the previous run may have overwritten, so every run reads the
        // original bytes.
        std::copy(kept.begin(), kept.end(), input->data());
      }
    }
    // Where working memory begins: the first free room, with enough memory beyond it for every range.
    constexpr uint32_t kSpan = 48 * 1024;
    // Requesting and at once releasing a block finds the first free room, where an operation's
    // working memory is likely to start. Its size makes sure memory extends past every output
    // range tried.
    const uint32_t next = fh_op_alloc(static_cast<int32_t>(2 * kSpan + c.capacity));
    fh_op_free(next, static_cast<int32_t>(2 * kSpan + c.capacity));
    // Offsets step by 12 across the first 48 KiB of that room, so the output meets every part of
    // the working memory laid out there.
    for (uint32_t out = next; out < next + kSpan; out += 12) {
      ASSERT_EQ(c.run(staged, out), expected.size()) << c.what << ", output at " << out - next;
      ASSERT_EQ(std::vector<uint8_t>(engine::at(out), engine::at(out) + expected.size()), expected)
          << c.what << ", output at " << out - next;
    }
  }
}

}  // namespace
