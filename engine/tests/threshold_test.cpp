/*
 * Checks the engine's global-threshold operation fh_op_t and the histogram it builds on. Each
 * check stages gray bytes in engine memory, calls the operation with the block's offset, byte
 * count and a method code, and compares the level it returns. Small histograms pin the level each
 * of the four methods picks, including single-value rasters. Long random sequences check every
 * histogram count, invalid arguments must give the default level 128, and the staged bytes must
 * come back unchanged.
 */
#include "threshold.h"

#include <gtest/gtest.h>

#include <random>

#include "engine_memory.h"

using engine_test::Block;
using engine_test::stage;

namespace {

using fh::kAdaptive, fh::kIsoData, fh::kLi, fh::kOtsu, fh::kTriangle;

// Stages the bytes in a fresh block so the call sees only these pixels, then asks for the level by
// memory offset and byte count.
uint32_t level(const std::vector<uint8_t>& gray, uint32_t method) {
  Block block = stage(gray);
  return fh_op_t(block.offset(), static_cast<uint32_t>(gray.size()), method);
}

// Concatenates (count, value) runs in order, e.g. {{2, 0}, {1, 9}} gives 0, 0, 9.
std::vector<uint8_t> levels(std::initializer_list<std::pair<size_t, uint8_t>> runs) {
  std::vector<uint8_t> gray;
  for (const auto& [count, value] : runs) gray.insert(gray.end(), count, value);
  return gray;
}

TEST(ThresholdMethods, EachMethodChoosesItsLevelOnSmallHistograms) {
  struct Case {
    const char* what;
    std::vector<uint8_t> gray;
    uint32_t otsu, triangle, isodata, li;
  };
  // Each row gives the expected Otsu, triangle, IsoData and Li levels. The interleaved row has the
  // same histogram as the row above it, so the levels must not depend on pixel order.
  const Case cases[] = {
      {"all 100", levels({{64, 100}}), 0, 100, 177, 100},
      {"all 200", levels({{64, 200}}), 0, 200, 100, 200},
      {"all 0", levels({{64, 0}}), 0, 0, 127, 0},
      {"all 255", levels({{7, 255}}), 0, 255, 127, 255},
      {"32 x 50, 32 x 200", levels({{32, 50}, {32, 200}}), 50, 51, 125, 108},
      {"the same, interleaved", [] {
         std::vector<uint8_t> gray;
         for (int i = 0; i < 32; ++i) gray.insert(gray.end(), {200, 50});
         return gray;
       }(), 50, 51, 125, 108},
      {"48 x 0, 16 x 200", levels({{48, 0}, {16, 200}}), 0, 1, 100, 50},
      // The tail below the peak is the longer one: the line runs from the first level to the peak.
      {"10 x 10, 40 x 240", levels({{10, 10}, {40, 240}}), 10, 239, 125, 72},
      {"one byte", levels({{1, 37}}), 0, 37, 146, 37},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(level(c.gray, kOtsu), c.otsu) << c.what;
    EXPECT_EQ(level(c.gray, kTriangle), c.triangle) << c.what;
    EXPECT_EQ(level(c.gray, kIsoData), c.isodata) << c.what;
    EXPECT_EQ(level(c.gray, kLi), c.li) << c.what;
  }
}

TEST(ThresholdMethods, OtsuSplitsThreeClustersAtTheLargerGap) {
  // Clusters at 20, 30 and 220: the best split separates the two dark clusters from the light one.
  EXPECT_EQ(level(levels({{50, 20}, {50, 30}, {50, 220}}), kOtsu), 30u);
}

TEST(Histogram, CountsEveryByteOfLongSequences) {
  // Just below and above the length from which bytes are counted in pairs, with an odd tail.
  for (const size_t length : {(size_t{16} << 16) - 1, (size_t{16} << 16) + 7, (size_t{16} << 16) + 63}) {
    // Seeding with the length makes each sequence reproducible. About one byte in five is 255 and
    // the rest fall in 0 to 63, so the counts are uneven and most levels stay at zero.
    std::mt19937 random(static_cast<uint32_t>(length));
    std::vector<uint8_t> bytes(length);
    uint32_t expected[256] = {};
    for (uint8_t& byte : bytes) {
      byte = static_cast<uint8_t>(random() % 5 == 0 ? 255 : random() % 64);
      ++expected[byte];
    }
    engine::Scratch scratch;
    const engine::Histogram histogram = engine::histogram_of(scratch, bytes.data(), length);
    EXPECT_EQ(histogram.total, length);
    for (int level = 0; level < 256; ++level) EXPECT_EQ(histogram.count[level], expected[level]) << level;
  }
}

TEST(ThresholdOperation, AnswersTheDefaultLevelForInvalidArguments) {
  Block gray = stage(levels({{32, 50}, {32, 200}}));
  const uint32_t end_of_memory = static_cast<uint32_t>(engine::memory_size());
  struct Case {
    const char* what;
    uint32_t gray, length, method;
  };
  const Case cases[] = {
      {"no raster", 0, 64, kOtsu},
      {"no bytes", gray.offset(), 0, kTriangle},
      {"adaptive", gray.offset(), 64, kAdaptive},
      {"unknown method", gray.offset(), 64, 9},
      {"largest code", gray.offset(), 64, 0xFFFFFFFFu},
      {"raster past the end of memory", end_of_memory - 32, 64, kLi},
  };
  // Every case must answer 128, while the valid call below gets 50 from the same raster, so the
  // 128s come from the arguments and not from the bytes.
  for (const Case& c : cases) EXPECT_EQ(fh_op_t(c.gray, c.length, c.method), 128u) << c.what;
  EXPECT_EQ(fh_op_t(gray.offset(), 64, kOtsu), 50u);  // the same raster, valid
}

TEST(ThresholdOperation, LeavesTheInputUnchanged) {
  const std::vector<uint8_t> bytes = levels({{48, 0}, {16, 200}});
  Block gray = stage(bytes);
  for (uint32_t method : {kOtsu, kTriangle, kIsoData, kLi}) fh_op_t(gray.offset(), 64, method);
  // All four methods have run on the block before the comparison, so a method that writes into the
  // raster fails here.
  EXPECT_EQ(gray.bytes(), bytes);
}

}  // namespace
