/*
 * Checks the engine's rolling-ball background, and its subtraction from the levels, against a
 * reference computed here step by step. The reference takes the lower envelope of the parabolas v
 * + d²·scale/2R along every row, then along every column of that result. It then replaces each
 * interior pixel with its 3 × 3 mean when both sides are at least 3. For inversion it flips the
 * levels about the top level before and after. The helpers copy the engine's float image out of a
 * Scratch while it lives. The fh_op_r and fh_op_r16 calls test the public entry points and their
 * argument checks. The later tests check that a remembered background matches a fresh one bit for
 * bit, is kept apart by depth, occupies one image's room and gives that room up before memory
 * grows.
 */
#include "rolling_ball.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "contract.h"
#include "engine_memory.h"
#include "remembered_background.h"

using engine_test::Block;
using engine_test::float_bits;
using engine_test::output_block;
using engine_test::stage;

namespace {

// An 8-bit grey raster stored row by row; at gives a writable reference to one level.
struct Raster {
  uint32_t width, height;
  std::vector<uint8_t> levels;

  Raster(uint32_t w, uint32_t h, uint8_t level) : width(w), height(h), levels(size_t{w} * h, level) {}
  uint8_t& at(uint32_t x, uint32_t y) { return levels[size_t{y} * width + x]; }
};

// The image lives in scratch, so it is copied into a vector before scratch goes out of scope. A
// null result becomes an empty vector, which then fails the size comparisons below.
std::vector<float> background_of(const Raster& raster, uint32_t radius, bool invert) {
  engine::Scratch scratch;
  const float* values =
      engine::rolling_ball_background(scratch, raster.levels.data(), raster.width, raster.height, radius, invert);
  return values == nullptr ? std::vector<float>{} : std::vector<float>(values, values + raster.levels.size());
}

// Runs the subtraction entry point on a staged copy of the raster and expects one written byte per
// pixel.
std::vector<uint8_t> subtracted(const Raster& raster, uint32_t radius) {
  Block gray = stage(raster.levels);
  Block out = output_block(static_cast<uint32_t>(raster.levels.size()));
  EXPECT_EQ(fh_op_r(gray.offset(), static_cast<uint32_t>(raster.levels.size()), raster.width, raster.height, radius,
                    out.offset()),
            raster.levels.size());
  return out.bytes();
}

// The lower envelope of one line, step by step as the algorithm is stated, one line at a time. `scale` is
// the height of the paraboloid relative to that of 8-bit levels.
std::vector<float> reference_envelope(const std::vector<float>& f, uint32_t radius, float scale = 1.0f) {
  const float r = static_cast<float>(radius);
  // a is the parabola's curvature, scale/2R, and b = 2a is the factor in the intersection formula.
  // With R = 50 and scale 1, a = 0.01 and b = 0.02.
  const float a = scale / (r + r);
  const float b = a + a;
  const size_t n = f.size();
  // v lists, in order, the positions whose parabolas form the envelope so far; parabola v[k] is
  // lowest between z[k] and z[k+1]. At least one value is needed, because v[0] is set
  // unconditionally.
  std::vector<size_t> v(n);
  std::vector<float> z(n + 1);
  size_t k = 0;
  v[0] = 0;
  z[0] = -INFINITY;
  z[1] = INFINITY;
  for (size_t q = 1; q < n; ++q) {
    float s;
    for (;;) {
      const size_t p = v[k];
      const float fq = static_cast<float>(q), fp = static_cast<float>(p);
      // This is the abscissa where the parabola at q meets the one at p. From f[q] + a(x−q)² =
      // f[p] + a(x−p)², x = ((f[q] + aq²) − (f[p] + ap²)) / (2a(q−p)).
      s = ((a * fq * fq + f[q]) - (a * fp * fp + f[p])) / (b * static_cast<float>(q - p));
      // If the two meet at or before the point where v[k] became lowest, v[k] is never lowest and
      // is dropped. The k > 0 test keeps the first parabola.
      if (k > 0 && s <= z[k]) {
        --k;
        continue;
      }
      break;
    }
    // Pushes q as the new rightmost parabola, lowest from s onward; z[k + 1] reopens to +∞ until a
    // later parabola cuts it.
    ++k;
    v[k] = q;
    z[k] = s;
    z[k + 1] = INFINITY;
  }
  std::vector<float> result(n);
  k = 0;
  for (size_t q = 0; q < n; ++q) {
    while (z[k + 1] < static_cast<float>(q)) ++k;
    // The distance is signed and computed through int64, because q − v[k] is negative when the
    // lowest parabola lies to the right of q.
    const float d = static_cast<float>(static_cast<int64_t>(q) - static_cast<int64_t>(v[k]));
    // Written as d·(a·d): float products round differently depending on grouping, and the checks
    // compare bits, so this grouping is part of the stated algorithm.
    result[q] = f[v[k]] + d * (a * d);
  }
  return result;
}

// The background image of `levels` (of any depth, with top level `top`) as the algorithm is stated.
template <typename Level>
std::vector<float> reference_background_of_levels(const std::vector<Level>& levels, uint32_t w, uint32_t h,
                                                  uint32_t radius, bool invert, uint32_t top) {
  // Integer division: a top of 255 gives scale 1, and 65535 gives exactly 257.
  const float scale = static_cast<float>(top / 255);
  std::vector<float> image(levels.size());
  // With inversion, the envelope is taken of top − level, which presses the paraboloid down from
  // above the original levels.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<float>(invert ? top - levels[i] : levels[i]);
  for (uint32_t y = 0; y < h; ++y) {
    const std::vector<float> row = reference_envelope(
        std::vector<float>(image.begin() + size_t{y} * w, image.begin() + size_t{y + 1} * w), radius, scale);
    std::copy(row.begin(), row.end(), image.begin() + size_t{y} * w);
  }
  // Columns are read from the row result, so the two passes together give the minimum over the
  // whole raster of v + a·(dx² + dy²).
  for (uint32_t x = 0; x < w; ++x) {
    std::vector<float> column(h);
    for (uint32_t y = 0; y < h; ++y) column[y] = image[size_t{y} * w + x];
    column = reference_envelope(column, radius, scale);
    for (uint32_t y = 0; y < h; ++y) image[size_t{y} * w + x] = column[y];
  }
  // Smoothing happens only when both sides are at least 3; border pixels keep their envelope
  // value.
  if (w >= 3 && h >= 3) {
    // Means are read from the unsmoothed copy, so each one averages envelope values, not
    // neighbours that were already averaged.
    const std::vector<float> unsmoothed = image;
    for (uint32_t y = 1; y + 1 < h; ++y) {
      for (uint32_t x = 1; x + 1 < w; ++x) {
        float sum = 0.0f;
        for (uint32_t by = y - 1; by <= y + 1; ++by) {
          for (uint32_t bx = x - 1; bx <= x + 1; ++bx) sum += unsmoothed[size_t{by} * w + bx];
        }
        image[size_t{y} * w + x] = sum / 9.0f;
      }
    }
  }
  // Flips back, so the inverted background is on the same scale as the original levels.
  if (invert) {
    for (float& value : image) value = static_cast<float>(top) - value;
  }
  return image;
}

std::vector<float> reference_background(const Raster& raster, uint32_t radius, bool invert) {
  return reference_background_of_levels(raster.levels, raster.width, raster.height, radius, invert, 255);
}

// A flat raster lies on its own background: at each position its own vertex is lowest, and a mean
// of nine equal small integers is exact, e.g. 9·200 / 9 = 200. With inversion, 200 becomes 55 and
// then 200 again.
TEST(EngineRollingBall, UniformRasterKeepsItsLevelExactly) {
  struct Case {
    uint8_t level;
    uint32_t radius_step;
  };
  // Level 200 is tried at every radius from 1 to 200; the extremes 0 and 255 at every 19th radius.
  for (const Case c : {Case{200, 1}, Case{0, 19}, Case{255, 19}}) {
    const uint8_t level = c.level;
    const Raster raster(200, 200, level);
    for (const bool invert : {false, true}) {
      for (uint32_t radius = 1; radius <= 200; radius += c.radius_step) {
        const std::vector<float> background = background_of(raster, radius, invert);
        const bool exact = std::all_of(background.begin(), background.end(),
                                       [&](float value) { return value == static_cast<float>(level); });
        ASSERT_TRUE(exact) << "level " << +level << " R " << radius << " invert " << invert;
      }
    }
  }
  // Subtracting a flat background leaves 0 everywhere, including for a single pixel and for
  // rasters much wider than they are high.
  for (const auto& [width, height] : {std::pair{1u, 1u}, std::pair{37u, 5u}, std::pair{300u, 41u}}) {
    const Raster raster(width, height, 77);
    EXPECT_EQ(subtracted(raster, 60), std::vector<uint8_t>(size_t{width} * height, 0)) << width << " x " << height;
  }
}

TEST(EngineRollingBall, MatchesTheLineByLineAlgorithmBitForBit) {
  std::mt19937 random(77);
  // Levels at random, or one level along each row or column, so that those lines keep every parabola.
  enum Levels { kNoise, kLevelPerRow, kLevelPerColumn };
  struct Case {
    uint32_t width, height, radius;
    Levels levels;
  };
  // Sizes on both sides of the groups of lines processed together, and lines on both sides of the longest
  // that the room of fixed layout holds (8,188 positions).
  const Case cases[] = {{37, 41, 3, kNoise},         {16, 17, 50, kNoise},         {33, 15, 1, kNoise},
                        {1, 20, 4, kNoise},          {20, 1, 4, kNoise},           {2, 9, 2, kNoise},
                        {9, 2, 2, kNoise},           {3, 3, 7, kNoise},            {64, 48, 12, kNoise},
                        {8188, 3, 60, kNoise},       {8189, 3, 1, kNoise},         {8200, 17, 5, kLevelPerRow},
                        {17, 8200, 5, kLevelPerColumn}, {8188, 17, 5, kLevelPerRow}};
  for (const Case& c : cases) {
    Raster raster(c.width, c.height, 0);
    for (uint32_t y = 0; y < c.height; ++y) {
      for (uint32_t x = 0; x < c.width; ++x) {
        const uint32_t line = c.levels == kLevelPerRow ? y : x;
        // 37·line wraps when cast to a byte, so neighbouring lines take widely spread levels.
        raster.at(x, y) = static_cast<uint8_t>(c.levels == kNoise ? random() % 256 : 37 * line);
      }
    }
    for (const bool invert : {false, true}) {
      const std::vector<float> engine = background_of(raster, c.radius, invert);
      const std::vector<float> reference = reference_background(raster, c.radius, invert);
      ASSERT_EQ(engine.size(), reference.size());
      size_t differing = 0;
      // Bit patterns are compared, so even a difference of one unit in the last place counts.
      for (size_t i = 0; i < engine.size(); ++i) differing += float_bits(engine[i]) != float_bits(reference[i]);
      EXPECT_EQ(differing, 0u) << c.width << " x " << c.height << " R " << c.radius << " invert " << invert;
    }
    // Subtraction: the level minus the background, limited to 0 … 255, halves away from zero.
    const std::vector<float> reference = reference_background(raster, c.radius, false);
    const std::vector<uint8_t> result = subtracted(raster, c.radius);
    for (size_t i = 0; i < result.size(); ++i) {
      const float difference = static_cast<float>(raster.levels[i]) - reference[i];
      // Zero for a non-positive difference; otherwise floor(d + 0.5) capped at 255, so 49.5 gives
      // 50 and 49.49 gives 49.
      const double expected = difference <= 0.0f ? 0.0 : std::min(255.0, std::floor(double{difference} + 0.5));
      ASSERT_EQ(result[i], expected) << c.width << " x " << c.height << " pixel " << i;
    }
  }
}

TEST(EngineRollingBall, FollowsTheExactParaboloidEnvelope) {
  // Before smoothing (height 2) the two passes give min over all pixels of v + distance² / 2R.
  std::mt19937 random(5);
  Raster raster(40, 2, 0);
  for (uint8_t& level : raster.levels) level = static_cast<uint8_t>(random() % 256);
  for (const uint32_t radius : {1u, 4u, 30u}) {
    // Height 2 skips smoothing, so the engine's image must match the brute-force minimum over all
    // 80 pixels to within float rounding.
    const std::vector<float> background = background_of(raster, radius, false);
    for (uint32_t y = 0; y < 2; ++y) {
      for (uint32_t x = 0; x < 40; ++x) {
        double lowest = INFINITY;
        for (uint32_t q = 0; q < 2; ++q) {
          for (uint32_t p = 0; p < 40; ++p) {
            const double dx = static_cast<double>(x) - p, dy = static_cast<double>(y) - q;
            // With R = 4, a pixel 3 columns and 1 row away adds (9 + 1)/8 = 1.25 to its level.
            lowest = std::min(lowest, raster.at(p, q) + (dx * dx + dy * dy) / (2.0 * radius));
          }
        }
        EXPECT_NEAR(background[size_t{y} * 40 + x], lowest, 1e-3) << x << ", " << y << " R " << radius;
      }
    }
  }
}

TEST(EngineRollingBall, RampLiesHalfTheRadiusBelowTheLevel) {
  Raster raster(160, 6, 0);
  for (uint32_t y = 0; y < raster.height; ++y) {
    for (uint32_t x = 0; x < raster.width; ++x) raster.at(x, y) = static_cast<uint8_t>(x);
  }
  const std::vector<float> background = background_of(raster, 50, false);
  const std::vector<uint8_t> result = subtracted(raster, 50);
  for (uint32_t y = 0; y < raster.height; ++y) {
    // Along a row of slope 1 with R = 50, p + (x − p)²/100 is least at x − p = 50, which gives x −
    // 25 for x ≥ 50. All rows are alike, so the column pass keeps this. From x = 51 the 3 × 3 mean
    // of x − 26, x − 25 and x − 24 is again x − 25.
    for (uint32_t x = 51; x < raster.width; ++x) {
      EXPECT_EQ(background[size_t{y} * raster.width + x], static_cast<float>(x) - 25.0f) << x << ", " << y;
    }
    // Column 0 is a border, so its background keeps the envelope value 0, which equals its level.
    EXPECT_EQ(result[size_t{y} * raster.width], 0) << "row " << y;
    // At x = 50, the neighbour at 49 takes the parabola from x = 0 (49²/100 = 24.01). The mean is
    // about 25.003, and the difference 24.997 still rounds to 25.
    for (uint32_t x = 50; x < raster.width; ++x) EXPECT_EQ(result[size_t{y} * raster.width + x], 25) << x << ", " << y;
  }
}

TEST(EngineRollingBall, SinglePeakOnABlackRaster) {
  Raster raster(9, 9, 0);
  raster.at(4, 4) = 255;
  // With R = 50, a = 0.01. The peak's own position is covered by its neighbour's parabola at 0 +
  // 0.01, far below 255, so the envelope is 0.01 at (4, 4) and 0 elsewhere. Smoothing then spreads
  // this as 0.01/9 over the 3 × 3 block.
  const std::vector<float> background = background_of(raster, 50, false);
  const float before_smoothing = 1.0f / (50.0f + 50.0f);  // the neighbouring parabola, one pixel away
  EXPECT_NEAR(before_smoothing, 0.01f, 1e-9f);
  for (uint32_t y = 0; y < 9; ++y) {
    for (uint32_t x = 0; x < 9; ++x) {
      const bool next_to_peak = x >= 3 && x <= 5 && y >= 3 && y <= 5;
      EXPECT_EQ(background[y * 9 + x], next_to_peak ? before_smoothing / 9.0f : 0.0f) << x << ", " << y;
    }
  }
  std::vector<uint8_t> expected(81, 0);
  expected[4 * 9 + 4] = 255;
  // The peak keeps 255 − 0.0011, which rounds to 255; every other pixel has a difference ≤ 0.
  EXPECT_EQ(subtracted(raster, 50), expected);
}

TEST(EngineRollingBall, NarrowRastersAreNotSmoothed) {
  struct Case {
    uint32_t width, height, peak_x, peak_y;
    bool smoothed;
  };
  const float peak_background = 1.0f / (50.0f + 50.0f);
  // With width or height 2 there is no interior, so the peak keeps 0.01. Width 3 has one interior
  // column, and a peak there becomes 0.01/9.
  for (const Case c : {Case{2, 9, 0, 4, false}, Case{9, 2, 4, 1, false}, Case{3, 9, 1, 4, true}}) {
    Raster raster(c.width, c.height, 0);
    raster.at(c.peak_x, c.peak_y) = 255;
    const float value = background_of(raster, 50, false)[size_t{c.peak_y} * c.width + c.peak_x];
    EXPECT_EQ(value, c.smoothed ? peak_background / 9.0f : peak_background) << c.width << " x " << c.height;
  }
}

TEST(EngineRollingBall, InversionPressesTheCapFromAbove) {
  Raster raster(30, 30, 200);
  for (uint32_t y = 12; y < 18; ++y) {
    for (uint32_t x = 12; x < 18; ++x) raster.at(x, y) = 90;
  }
  // Inverted, the plateau 200 becomes 55 and the pit 165. At the pit's centre the envelope is 55
  // plus 0.1 times the squared distance to the plateau, 3 pixels, which adds 0.9; flipping back
  // gives about 199.
  const std::vector<float> from_above = background_of(raster, 5, true);
  const std::vector<float> from_below = background_of(raster, 5, false);
  EXPECT_GT(from_above[15 * 30 + 15], 150.0f);
  // From below, the 6 × 6 pit is wide enough that its centre and all its neighbours stay at 90.
  EXPECT_EQ(from_below[15 * 30 + 15], 90.0f);
  EXPECT_EQ(from_above[2 * 30 + 2], 200.0f);
}

TEST(EngineRollingBall, RadiusZeroGivesTheLevelsThemselves) {
  Raster raster(5, 4, 0);
  for (size_t i = 0; i < raster.levels.size(); ++i) raster.levels[i] = static_cast<uint8_t>(i * 13);
  for (const bool invert : {false, true}) {
    // Radius 0 must return the levels unchanged, with or without inversion, and unsmoothed even
    // though 5 × 4 has an interior. The levels i·13 wrap when cast to a byte.
    const std::vector<float> background = background_of(raster, 0, invert);
    for (size_t i = 0; i < raster.levels.size(); ++i) EXPECT_EQ(background[i], raster.levels[i]) << i;
  }
  EXPECT_EQ(subtracted(raster, 0), std::vector<uint8_t>(20, 0));
}

TEST(EngineRollingBall, SubtractionRoundsHalvesAwayFromZero) {
  // A step from 0 to 50 with R = 1, two rows high (not smoothed): just right of the step the background is
  // 0.5, so the difference 49.5 tests the rounding.
  Raster raster(12, 2, 0);
  for (uint32_t x = 6; x < 12; ++x) raster.at(x, 0) = raster.at(x, 1) = 50;
  // R = 1 gives a = 0.5, so at x = 6 the parabola from x = 5 gives 0 + 0.5, which is below 50.
  const std::vector<float> background = background_of(raster, 1, false);
  const std::vector<uint8_t> result = subtracted(raster, 1);
  for (size_t i = 0; i < result.size(); ++i) {
    const float difference = static_cast<float>(raster.levels[i]) - background[i];
    const float limited = std::min(255.0f, std::max(0.0f, difference));
    // std::round rounds halves away from zero, the rule expected here.
    EXPECT_EQ(result[i], static_cast<uint8_t>(std::round(limited))) << i;
  }
  EXPECT_EQ(background[6], 0.5f);
  EXPECT_EQ(result[6], 50);  // 49.5 rounds up
}

TEST(EngineRollingBall, SubtractionArgumentChecks) {
  const Raster raster(6, 5, 90);
  Block gray = stage(raster.levels);
  Block out = output_block(30);
  const uint32_t end_of_memory = static_cast<uint32_t>(engine::memory_size());
  struct Case {
    const char* what;
    uint32_t gray, length, width, height, radius, out;
  };
  // A valid call covers 30 bytes for 6 × 5. The length must match exactly, even with radius 0.
  // 65536 × 65536 is 0 in 32 bits. The last two cases start a 30-byte block 16 bytes before the
  // end.
  const Case cases[] = {
      {"no raster", 0, 30, 6, 5, 10, out.offset()},
      {"no output", gray.offset(), 30, 6, 5, 10, 0},
      {"one byte short", gray.offset(), 29, 6, 5, 10, out.offset()},
      {"one byte short, radius 0", gray.offset(), 29, 6, 5, 0, out.offset()},
      {"one byte long", gray.offset(), 31, 6, 5, 10, out.offset()},
      {"size product wraps", gray.offset(), 0, 65536, 65536, 10, out.offset()},
      {"raster past the end of memory", end_of_memory - 16, 30, 6, 5, 10, out.offset()},
      {"output past the end of memory", gray.offset(), 30, 6, 5, 10, end_of_memory - 16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fh_op_r(c.gray, c.length, c.width, c.height, c.radius, c.out), 0u) << c.what;
    EXPECT_TRUE(out.untouched()) << c.what;
  }
  // With zero width there is nothing to write, and the call returns 0.
  EXPECT_EQ(fh_op_r(gray.offset(), 0, 0, 5, 10, out.offset()), 0u) << "no pixels: nothing to write";
  EXPECT_TRUE(out.untouched());
  // A valid call with radius 0 writes 30 zero bytes, since each level equals its background.
  EXPECT_EQ(fh_op_r(gray.offset(), 30, 6, 5, 0, out.offset()), 30u);
  EXPECT_EQ(out.bytes(), std::vector<uint8_t>(30, 0));
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// 16-bit rasters.

std::vector<uint8_t> little_endian(const std::vector<uint16_t>& levels) {
  // Writes each level low byte first, the layout the 16-bit calls in these tests read.
  std::vector<uint8_t> bytes(levels.size() * 2);
  for (size_t i = 0; i < levels.size(); ++i) {
    bytes[2 * i] = static_cast<uint8_t>(levels[i]);
    bytes[2 * i + 1] = static_cast<uint8_t>(levels[i] >> 8);
  }
  return bytes;
}

TEST(EngineRollingBall16, MatchesTheLineByLineAlgorithmWithAParaboloid257TimesAsHigh) {
  std::mt19937 random(1600);
  struct Case {
    uint32_t width, height, radius;
  };
  const Case cases[] = {{37, 41, 3}, {16, 17, 50}, {1, 20, 4}, {2, 9, 2}, {64, 48, 12}};
  for (const Case& c : cases) {
    std::vector<uint16_t> levels(size_t{c.width} * c.height);
    for (uint16_t& level : levels) level = static_cast<uint16_t>(random());
    const std::vector<uint8_t> bytes = little_endian(levels);
    for (const bool invert : {false, true}) {
      std::vector<float> engine_image;
      {
        engine::Scratch scratch;
        const float* values = engine::rolling_ball_background<engine::SixteenBit>(scratch, bytes.data(), c.width,
                                                                                  c.height, c.radius, invert);
        engine_image.assign(values, values + levels.size());
      }
      // A top of 65535 makes the reference paraboloid 257 times as high as for 8 bits.
      const std::vector<float> reference =
          reference_background_of_levels(levels, c.width, c.height, c.radius, invert, 65535);
      size_t differing = 0;
      for (size_t i = 0; i < levels.size(); ++i) differing += float_bits(engine_image[i]) != float_bits(reference[i]);
      EXPECT_EQ(differing, 0u) << c.width << " x " << c.height << " R " << c.radius << " invert " << invert;

      // Subtraction: the level minus the background, limited to 0 … 65535, halves away from zero.
      if (invert) continue;
      Block gray = stage(bytes);
      Block out = output_block(static_cast<uint32_t>(bytes.size()));
      ASSERT_EQ(fh_op_r16(gray.offset(), static_cast<uint32_t>(bytes.size()), c.width, c.height, c.radius,
                          out.offset()),
                bytes.size());
      for (size_t i = 0; i < levels.size(); ++i) {
        const float difference = static_cast<float>(levels[i]) - reference[i];
        const uint32_t expected =
            difference <= 0.0f ? 0u
                               : static_cast<uint32_t>(std::min(65535.0, std::floor(double{difference} + 0.5)));
        // The output is read back low byte first.
        const uint32_t written = out.data()[2 * i] | uint32_t{out.data()[2 * i + 1]} << 8;
        ASSERT_EQ(written, expected) << "pixel " << i;
      }
    }
  }
}

TEST(EngineRollingBall16, SubtractionArgumentChecks) {
  const std::vector<uint8_t> bytes = little_endian(std::vector<uint16_t>(30, 40000));
  Block gray = stage(bytes);
  Block out = output_block(60);
  struct Case {
    const char* what;
    uint32_t gray, length, width, height, out;
  };
  // 6 × 5 levels of 2 bytes take 60 bytes. A length of 30 is the 8-bit length and must be refused.
  const Case refused[] = {{"no raster", 0, 60, 6, 5, out.offset()},
                          {"no output", gray.offset(), 60, 6, 5, 0},
                          {"one byte a level", gray.offset(), 30, 6, 5, out.offset()},
                          {"one byte short", gray.offset(), 59, 6, 5, out.offset()}};
  for (const Case& c : refused) {
    EXPECT_EQ(fh_op_r16(c.gray, c.length, c.width, c.height, 10, c.out), 0u) << c.what;
    EXPECT_TRUE(out.untouched()) << c.what;
  }
  // A uniform raster lies on its background; radius 0 writes zeros.
  for (const uint32_t radius : {0u, 10u}) {
    EXPECT_EQ(fh_op_r16(gray.offset(), 60, 6, 5, radius, out.offset()), 60u);
    EXPECT_EQ(out.bytes(), std::vector<uint8_t>(60, 0)) << "R " << radius;
  }
}

TEST(EngineRollingBall16, RememberedBackgroundTellsTheDepthsApart) {
  engine::reset_native_memory(uint64_t{1} << 32);
  // 60 × 40 levels of 8 bits are the first half of the bytes of 60 × 40 levels of 16 bits, with the same
  // size, radius and inversion: only the depth tells the two rasters apart.
  std::mt19937 random(16);
  std::vector<uint16_t> levels(60 * 40);
  for (uint16_t& level : levels) level = static_cast<uint16_t>(random());
  const std::vector<uint8_t> bytes = little_endian(levels);
  // Both depths read from the same pointer with height 40, radius 9 and no inversion.
  const auto remembered = [&](auto depth, uint32_t width) {
    engine::Scratch scratch;
    const float* values = engine::remembered_rolling_ball_background<decltype(depth)>(scratch, bytes.data(), width,
                                                                                       40, 9, false);
    return std::vector<float>(values, values + size_t{width} * 40);
  };
  const auto fresh = [&](auto depth, uint32_t width) {
    engine::Scratch scratch;
    const float* values =
        engine::rolling_ball_background<decltype(depth)>(scratch, bytes.data(), width, 40, 9, false);
    return std::vector<float>(values, values + size_t{width} * 40);
  };
  // The depths alternate twice, so each remembered call follows a call of the other depth. An
  // image kept for one depth must not answer for the other.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(remembered(engine::SixteenBit{}, 60), fresh(engine::SixteenBit{}, 60)) << round;
    EXPECT_EQ(remembered(engine::EightBit{}, 60), fresh(engine::EightBit{}, 60)) << round;
  }
}

}  // namespace

namespace {

// Bit patterns make the vector comparison exact, so −0 and +0 count as different.
std::vector<uint32_t> bits_of(const std::vector<float>& values) {
  std::vector<uint32_t> bits;
  for (float value : values) bits.push_back(float_bits(value));
  return bits;
}

// Works like background_of but through the remembering entry point; the result is copied before
// scratch ends.
std::vector<float> remembered_background_of(const Raster& raster, uint32_t radius, bool invert) {
  engine::Scratch scratch;
  const float* values = engine::remembered_rolling_ball_background(scratch, raster.levels.data(), raster.width,
                                                                   raster.height, radius, invert);
  return std::vector<float>(values, values + raster.levels.size());
}

TEST(EngineRollingBall, RememberedBackgroundIsTheFreshOneAndOnlyOneIsKept) {
  engine::reset_native_memory(uint64_t{1} << 32);
  std::mt19937 random(5);
  Raster first(300, 200, 0);
  for (uint8_t& level : first.levels) level = static_cast<uint8_t>(random());
  Raster second = first;
  // The same size, with a peak and a pit that the background must follow from either side.
  second.at(140, 90) = 255;
  second.at(160, 110) = 0;

  struct Call {
    const Raster* raster;
    uint32_t radius;
    bool invert;
  };
  // The sequence repeats a call, switches to a raster of the same size with other levels, returns
  // to the first raster, changes radius and then inversion, and ends with the first call again.
  const Call calls[] = {{&first, 20, true},  {&first, 20, true},  {&second, 20, true}, {&first, 20, true},
                        {&first, 21, true},  {&first, 21, false}, {&second, 21, false}, {&first, 20, true}};
  uint64_t steady_memory = 0;
  for (size_t i = 0; i < std::size(calls); ++i) {
    const Call& call = calls[i];
    // Each answer equals a fresh computation bit for bit, whether it was remembered or not.
    const std::vector<float> remembered = remembered_background_of(*call.raster, call.radius, call.invert);
    const std::vector<float> fresh = background_of(*call.raster, call.radius, call.invert);
    EXPECT_EQ(bits_of(remembered), bits_of(fresh)) << i;
    // Replacing the remembered image reuses its room: a second kept image would grow memory.
    if (i == 1) steady_memory = engine::memory_size();
    if (i >= 1) EXPECT_EQ(engine::memory_size(), steady_memory) << i;
  }
}

TEST(EngineRollingBall, RememberedBackgroundYieldsItsRoomBeforeMemoryGrows) {
  engine::reset_native_memory(uint64_t{1} << 32);
  Raster raster(300, 200, 120);
  raster.at(100, 100) = 250;
  const std::vector<float> first = remembered_background_of(raster, 30, false);
  const uint64_t size = engine::memory_size();
  // A request that fits only where the remembered image lies takes its room instead of growing memory.
  const uint32_t block = fh_op_alloc(300 * 200 * 5);
  EXPECT_NE(block, 0u);
  EXPECT_EQ(engine::memory_size(), size);
  fh_op_free(block, 300 * 200 * 5);
  // After that room is taken and freed, the remembered call must still give the first image bit
  // for bit.
  EXPECT_EQ(bits_of(remembered_background_of(raster, 30, false)), bits_of(first));
}

TEST(EngineRollingBall, QuantificationAnswersTheSameWithARememberedBackground) {
  Raster raster(120, 90, 200);
  for (uint32_t y = 30; y < 50; ++y) {
    for (uint32_t x = 40; x < 60; ++x) raster.at(x, y) = 90;
  }
  namespace circle = fh::circle_record;
  namespace layout = fh::settings_record;
  // One circle ROI of radius 9 at (50, 40), inside the 90 square on a 200 plateau, quantified in
  // grey with a rolling-ball background of radius 15.
  std::vector<uint8_t> rois(engine_test::list_length(1, circle::kBytes));
  uint8_t* roi = rois.data() + fh::list::kFirstRecord;
  engine_test::put_u32(rois.data() + fh::list::kCount, 1);
  engine_test::put_u32(roi + circle::kId, 1);
  engine_test::put_f32(roi + circle::kCx, 50.0f);
  engine_test::put_f32(roi + circle::kCy, 40.0f);
  engine_test::put_f32(roi + circle::kRadius, 9.0f);
  std::vector<uint8_t> settings(layout::kBytes);
  engine_test::put_u32(settings.data() + layout::kQuantMode, fh::kGrayscale);
  engine_test::put_u32(settings.data() + layout::kBackgroundMethod, fh::kRollingBall);
  engine_test::put_u32(settings.data() + layout::kRollingBallRadius, 15);
  engine_test::put_f32(settings.data() + layout::kSaturationWarnPercent, 5.0f);
  // Room for exactly one result record, which each call must fill completely.
  const uint32_t capacity = engine_test::list_length(1, fh::result_record::kBytes);

  // Every input is staged again on each call, so only the engine's own state carries over between
  // calls.
  auto quantify = [&] {
    Block gray = stage(raster.levels);
    Block roi_list = stage(rois);
    Block settings_record = stage(settings);
    Block out = output_block(capacity);
    EXPECT_EQ(fh_op_q(gray.offset(), static_cast<uint32_t>(raster.levels.size()), raster.width, raster.height,
                      roi_list.offset(), roi_list.size(), settings_record.offset(), settings_record.size(),
                      fh::kDarkOnLight, out.offset(), capacity),
              capacity);
    return out.bytes();
  };
  engine::reset_native_memory(uint64_t{1} << 32);
  const std::vector<uint8_t> fresh = quantify();
  // The second call may answer from the remembered background, and it must give the same bytes.
  EXPECT_EQ(quantify(), fresh);
  // A bright pixel outside the ROI's disc changes only the background under it: the remembered image
  // must not be used for the changed raster.
  raster.at(50, 52) = 255;
  const std::vector<uint8_t> changed = quantify();
  EXPECT_NE(changed, fresh);
  engine::reset_native_memory(uint64_t{1} << 32);
  // A computation done after resetting memory must agree with the answer for the changed raster.
  EXPECT_EQ(quantify(), changed);
}

}  // namespace
