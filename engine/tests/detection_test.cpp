/*
 * Tests the spot detection call fh_op_d, the mask opening call fh_op_m and the parameter and
 * binarisation helpers behind them. Test rasters are built in memory, copied into engine memory
 * with stage, and the call writes into a canary-filled output_block. detect then decodes the
 * returned list of circle records and checks that its length and ids agree. The tests cover the
 * order in which spots are reported, the area, circularity and capacity limits, bad arguments,
 * lack of working memory, and a direct re-implementation of the whole pipeline that must produce
 * identical bytes on random scenes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "binarisation.h"
#include "contract.h"
#include "engine_memory.h"
#include "memory.h"

using engine_test::Block;
using engine_test::output_block;
using engine_test::read_f32;
using engine_test::read_u32;
using engine_test::stage;

namespace {

using engine_test::list_length;
using fh::kAdaptive, fh::kDarkOnLight, fh::kIsoData, fh::kLi, fh::kLightOnDark, fh::kOtsu, fh::kTriangle;
namespace circle = fh::circle_record;

// The length of a result without spots, and the capacity the page offers: 1,024 records.
constexpr uint32_t kEmptyList = list_length(0, circle::kBytes);
// list_length(n, circle::kBytes) is the byte length of a list holding n records: the header
// followed by n records. detect relies on the same layout to find each record.
constexpr uint32_t kAdapterCapacity = list_length(1024, circle::kBytes);

// A row-major grayscale raster with one byte per pixel. at() does no bounds check, so fill_rect
// and fill_disc require the whole shape to lie inside the raster.
struct Raster {
  uint32_t width, height;
  std::vector<uint8_t> pixels;

  // The width is widened to size_t before multiplying, so large rasters such as 40000 × 600 cannot
  // overflow 32 bits.
  Raster(uint32_t w, uint32_t h, uint8_t background) : width(w), height(h), pixels(size_t{w} * h, background) {}
  uint8_t& at(uint32_t x, uint32_t y) { return pixels[size_t{y} * width + x]; }
  void fill_rect(uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, uint8_t value) {
    for (uint32_t y = y0; y < y0 + h; ++y)
      for (uint32_t x = x0; x < x0 + w; ++x) at(x, y) = value;
  }
  // The digital disc of pixels whose distance from (cx, cy) is at most `radius`.
  void fill_disc(int cx, int cy, int radius, uint8_t value) {
    // Nothing is clipped, so the caller keeps the disc inside the raster. The widest disc here is
    // radius 10 at x = 20, which spans columns 10 … 30 of 128.
    for (int dy = -radius; dy <= radius; ++dy)
      for (int dx = -radius; dx <= radius; ++dx)
        if (dx * dx + dy * dy <= radius * radius) at(static_cast<uint32_t>(cx + dx), static_cast<uint32_t>(cy + dy)) = value;
  }
};

// One decoded circle record: its id, centre and radius, as floats read straight from the output
// bytes.
struct Spot {
  uint32_t id;
  float cx, cy, radius;
};

// `spots` stays empty when `bytes` is 0, because nothing was written.
struct Detected {
  uint32_t bytes;  // the operation's return value
  std::vector<Spot> spots;
};

// Runs the detection on a staged copy of the raster and decodes the list it wrote. Each call also
// checks that the returned length covers exactly the stated count of records and that the ids run
// 1, 2, … in output order.
Detected detect(const Raster& raster, float sensitivity, uint32_t polarity, uint32_t method,
                uint32_t capacity = kAdapterCapacity) {
  Block gray = stage(raster.pixels);
  Block out = output_block(capacity);
  Detected detected{fh_op_d(gray.offset(), static_cast<uint32_t>(raster.pixels.size()), raster.width, raster.height,
                            engine_test::float_bits(sensitivity), polarity, method, out.offset(), capacity),
                    {}};
  // A zero return means the call refused to write. The block must still hold its canary bytes, and
  // no count is read.
  if (detected.bytes == 0) {
    EXPECT_TRUE(out.untouched());
    return detected;
  }
  // The count comes from the list header, at fh::list::kCount.
  const uint32_t count = read_u32(out.data() + fh::list::kCount);
  EXPECT_EQ(detected.bytes, list_length(count, circle::kBytes));
  for (uint32_t k = 0; k < count; ++k) {
    // Record k starts where a list of k records would end.
    const uint8_t* record = out.data() + list_length(k, circle::kBytes);
    detected.spots.push_back({read_u32(record + circle::kId), read_f32(record + circle::kCx),
                              read_f32(record + circle::kCy), read_f32(record + circle::kRadius)});
    EXPECT_EQ(detected.spots.back().id, k + 1);
  }
  return detected;
}

// The radius reported for a component of `area` pixels.
float radius_of_area(uint32_t area) { return std::sqrt(static_cast<float>(area) / 3.1415927410125732f); }

// A small deterministic generator for noise and scenes.
struct Random {
  uint32_t state;
  // A linear congruential step modulo 2^32. Only the upper 24 bits are returned, and the same seed
  // always gives the same sequence.
  uint32_t next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  // Inclusive on both ends and requires high ≥ low. The modulo makes some values very slightly
  // more frequent, which does not matter for noise.
  int between(int low, int high) { return low + static_cast<int>(next() % static_cast<uint32_t>(high - low + 1)); }
};

// Discs of radius 6 … 10 at known centres, in the order of their top rows, which lie at least three
// rows apart. Several lie further right than the disc after them.
struct Disc {
  int cx, cy, r;
};
// Top rows (cy − r) are 12, 15, 18, 49, 53, 83, 86 and 89, so listing order equals report order.
// The disc at x = 100 precedes one at x = 85, which checks that columns do not decide order.
const std::vector<Disc> kDiscs = {
    {20, 22, 10}, {60, 23, 8}, {100, 24, 6}, {85, 58, 9}, {40, 60, 7}, {105, 93, 10}, {60, 92, 6}, {20, 97, 8},
};

// The noise is ±3 around levels kept between 70 and 220, so the wrapping uint8_t cast never
// actually wraps.
Raster disc_blot(uint8_t membrane, uint8_t spot, uint32_t noise_seed) {
  Raster raster(128, 112, membrane);
  for (const Disc& d : kDiscs) raster.fill_disc(d.cx, d.cy, d.r, spot);
  Random random{noise_seed};
  for (uint8_t& p : raster.pixels) p = static_cast<uint8_t>(p + random.between(-3, 3));
  return raster;
}

// Each threshold method and polarity must find every disc in top-row order, with the centre and
// radius within half a pixel.
TEST(SpotDetection, FindsGeneratedDiscsInTheOrderOfTheirTopRows) {
  struct Case {
    const char* what;
    uint8_t membrane, spot;
    uint32_t polarity, method;
    float sensitivity;
  };
  const Case cases[] = {
      {"dark discs, Otsu", 220, 70, kDarkOnLight, kOtsu, 1.0f},
      {"light discs, Otsu", 70, 220, kLightOnDark, kOtsu, 1.0f},
      {"dark discs, IsoData", 220, 70, kDarkOnLight, kIsoData, 1.0f},
      {"light discs, Li", 70, 220, kLightOnDark, kLi, 1.0f},
      {"dark discs, adaptive", 220, 70, kDarkOnLight, kAdaptive, 0.6f},
      {"light discs, adaptive", 70, 220, kLightOnDark, kAdaptive, 0.6f},
  };
  for (const Case& c : cases) {
    // All cases use noise seed 7, so each one sees the same noise.
    const Detected detected = detect(disc_blot(c.membrane, c.spot, 7), c.sensitivity, c.polarity, c.method);
    ASSERT_EQ(detected.spots.size(), kDiscs.size()) << c.what;
    for (size_t k = 0; k < kDiscs.size(); ++k) {
      const Disc& disc = kDiscs[k];
      const Spot& spot = detected.spots[k];
      EXPECT_NEAR(spot.cx, disc.cx, 0.5) << c.what << " disc " << k;
      EXPECT_NEAR(spot.cy, disc.cy, 0.5) << c.what << " disc " << k;
      EXPECT_NEAR(spot.radius, disc.r, 0.5) << c.what << " disc " << k;
    }
  }
}

// A flat raster must give exactly the empty list, not 0 and not spurious spots, for every size
// down to 1 × 1.
TEST(SpotDetection, UniformRastersHoldNoSpots) {
  for (uint32_t size : {1u, 2u, 5u, 40u}) {
    for (uint8_t value : {0, 128, 255}) {
      for (uint32_t method : {kOtsu, kTriangle, kIsoData, kLi, kAdaptive}) {
        for (uint32_t polarity : {kDarkOnLight, kLightOnDark}) {
          for (float sensitivity : {0.3f, 1.0f, 2.0f}) {
            const Detected detected = detect(Raster(size, size, value), sensitivity, polarity, method);
            // The unary plus prints the byte as a number rather than a character.
            EXPECT_EQ(detected.bytes, kEmptyList) << size << " " << +value << " " << method << " " << polarity;
          }
        }
      }
    }
  }
}

// Scenes on a membrane of level 1 with shapes of level 0 (dark) come through the smoothing unchanged
// (a two-level raster stays two-level, and every shape here is at least two pixels wide), and Otsu
// then cuts exactly between the two levels. That makes the components exactly the drawn shapes.
constexpr uint8_t kMembrane = 1;
constexpr uint8_t kShape = 0;

// Global Otsu at sensitivity 1 on the two-level scenes described above, so each drawn shape is
// exactly one component.
Detected detect_exact_shapes(const Raster& raster, uint32_t capacity = kAdapterCapacity) {
  return detect(raster, 1.0f, kDarkOnLight, kOtsu, capacity);
}

// The right square covers x 40 … 49 and y 9 … 18, giving (44.5, 13.5). The left one gives (9.5,
// 14.5). The right square is reported first because its top row is one higher.
TEST(SpotDetection, ASpotStartingOneRowHigherComesFirstEvenFurtherRight) {
  Raster raster(60, 30, kMembrane);
  raster.fill_rect(5, 10, 10, 10, kShape);   // left, top row 10
  raster.fill_rect(40, 9, 10, 10, kShape);   // right, top row 9
  const Detected detected = detect_exact_shapes(raster);
  ASSERT_EQ(detected.spots.size(), 2u);
  EXPECT_FLOAT_EQ(detected.spots[0].cx, 44.5f);
  EXPECT_FLOAT_EQ(detected.spots[0].cy, 13.5f);
  EXPECT_FLOAT_EQ(detected.spots[1].cx, 9.5f);
  EXPECT_FLOAT_EQ(detected.spots[1].cy, 14.5f);
  EXPECT_EQ(detected.spots[0].radius, radius_of_area(100));
}

// The squares meet only diagonally, at (14, 14) and (15, 15). Components are joined through left
// and up neighbours only, so they stay separate.
TEST(SpotDetection, SquaresTouchingAtACornerAreTwoComponents) {
  Raster raster(40, 40, kMembrane);
  raster.fill_rect(5, 5, 10, 10, kShape);
  raster.fill_rect(15, 15, 10, 10, kShape);
  const Detected detected = detect_exact_shapes(raster);
  ASSERT_EQ(detected.spots.size(), 2u);
  EXPECT_FLOAT_EQ(detected.spots[0].cx, 9.5f);
  EXPECT_FLOAT_EQ(detected.spots[1].cx, 19.5f);
  EXPECT_EQ(detected.spots[1].radius, radius_of_area(100));
}

TEST(SpotDetection, ComponentsJoinedFurtherDownAreMeasuredAsOne) {
  // A 40 × 40 square with a 4 × 4 notch in the middle of its top edge: two runs start its top row and
  // join below the notch. A square starting one row lower but further left comes second.
  Raster raster(100, 80, kMembrane);
  // The area is 40 × 40 − 4 × 4 = 1584. Row 5 has runs x 40 … 57 and x 62 … 79, which first
  // connect at row 9, below the notch.
  raster.fill_rect(40, 5, 40, 40, kShape);
  raster.fill_rect(58, 5, 4, 4, kMembrane);
  // Occupies x 5 … 16 (cx 10.5) and starts at row 6, one row below the large square, so it comes
  // second.
  raster.fill_rect(5, 6, 12, 12, kShape);
  // Only columns from 40 on are summed, which leaves out the small square. The means are rounded
  // from double to float once, as the engine's must be for EXPECT_EQ to hold.
  double column_sum = 0, row_sum = 0;
  uint32_t area = 0;
  for (uint32_t y = 0; y < raster.height; ++y)
    for (uint32_t x = 40; x < raster.width; ++x)
      if (raster.at(x, y) == kShape) column_sum += x, row_sum += y, ++area;
  const Detected detected = detect_exact_shapes(raster);
  ASSERT_EQ(detected.spots.size(), 2u);
  EXPECT_EQ(detected.spots[0].cx, static_cast<float>(column_sum / area));
  EXPECT_EQ(detected.spots[0].cy, static_cast<float>(row_sum / area));
  EXPECT_EQ(detected.spots[0].radius, radius_of_area(1584));
  EXPECT_FLOAT_EQ(detected.spots[1].cx, 10.5f);
}

TEST(SpotDetection, AreaLimits) {
  // A 7 × 7 square (49 pixels) and a 5 × 6 rectangle without one corner (29 pixels), both surviving
  // the opening intact.
  const auto draw_shapes = [](Raster& raster, uint8_t value) {
    raster.fill_rect(100, 100, 7, 7, value);
    raster.fill_rect(250, 250, 5, 6, value);
    // Clears the corner (250, 250) by copying the background to its left, which is right for both
    // the two-level and the shallow raster.
    raster.at(250, 250) = raster.at(249, 250);
  };
  Raster two_level(400, 400, kMembrane);
  draw_shapes(two_level, kShape);
  EXPECT_TRUE(detect_exact_shapes(two_level).spots.empty()) << "both below the global minimum of 50";

  // Adaptive: a shallow step (200 to 170) with C = 11 cuts the smoothed edges where the shapes end.
  Raster shallow(400, 400, 200);
  draw_shapes(shallow, 170);
  // From the table in AdaptiveOffsetAndWindow, sensitivity 0.3 gives offset 11. The 7 × 7 square
  // at x 100 … 106 is centred at 103.
  const Detected adaptive = detect(shallow, 0.3f, kDarkOnLight, kAdaptive);
  ASSERT_EQ(adaptive.spots.size(), 1u) << "49 passes the adaptive minimum of 30, 29 does not";
  EXPECT_FLOAT_EQ(adaptive.spots[0].cx, 103.0f);
  EXPECT_EQ(adaptive.spots[0].radius, radius_of_area(49));

  // The largest area accepted is width × height ÷ 4: 100 pixels in 20 × 20, 99 in 18 × 22.
  Raster quarter(20, 20, kMembrane);
  quarter.fill_rect(5, 5, 10, 10, kShape);
  EXPECT_EQ(detect_exact_shapes(quarter).spots.size(), 1u);
  Raster less_than_quarter(18, 22, kMembrane);
  less_than_quarter.fill_rect(4, 6, 10, 10, kShape);
  EXPECT_TRUE(detect_exact_shapes(less_than_quarter).spots.empty());
}

// The 20 × 3 bar has area 60 and 42 boundary pixels: both long rows plus the two ends of the
// middle row. The 10 × 10 square has 100 pixels and 36 boundary pixels.
TEST(SpotDetection, CircularityLimitRejectsBars) {
  Raster raster(80, 40, kMembrane);
  raster.fill_rect(5, 5, 20, 3, kShape);    // 0.43: rejected by both limits
  raster.fill_rect(40, 5, 10, 10, kShape);  // 0.97: accepted
  const Detected detected = detect_exact_shapes(raster);
  ASSERT_EQ(detected.spots.size(), 1u);
  EXPECT_FLOAT_EQ(detected.spots[0].cx, 44.5f);
}

// A grid of `count` separate 8 × 8 squares, 32 to a row.
Raster square_grid(uint32_t count) {
  const uint32_t rows = (count + 31) / 32;
  Raster raster(32 * 11 + 4, rows * 11 + 4, kMembrane);
  for (uint32_t k = 0; k < count; ++k) raster.fill_rect(3 + 11 * (k % 32), 3 + 11 * (k / 32), 8, 8, kShape);
  return raster;
}

TEST(SpotDetection, ResultThatExceedsTheCapacityIsNotWrittenAtAll) {
  // 1024 squares in 32 rows fill the capacity exactly. The last square starts at 3 + 11 × 31 in
  // both axes, so its centre is 3.5 further on.
  const Detected all = detect_exact_shapes(square_grid(1024));
  EXPECT_EQ(all.bytes, kAdapterCapacity);
  ASSERT_EQ(all.spots.size(), 1024u);
  EXPECT_FLOAT_EQ(all.spots[1023].cx, 3 + 11 * 31 + 3.5f);
  EXPECT_FLOAT_EQ(all.spots[1023].cy, 3 + 11 * 31 + 3.5f);

  // One record more than fits makes the call write nothing and return 0. detect checks the
  // canaries.
  const Detected too_many = detect_exact_shapes(square_grid(1025));  // checks the untouched block itself
  EXPECT_EQ(too_many.bytes, 0u);

  struct Case {
    uint32_t spots, capacity, bytes;
  };
  const uint32_t one = list_length(1, circle::kBytes), three = list_length(3, circle::kBytes);
  // Each case pairs a spot count with a capacity. Any capacity one byte short of the needed length
  // gives 0, and even an empty result needs the full header.
  const Case cases[] = {{0, kEmptyList - 1, 0}, {0, kEmptyList, kEmptyList}, {1, kEmptyList, 0}, {1, one - 1, 0},
                        {1, one, one},  {3, three, three}, {3, three - 1, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(detect_exact_shapes(square_grid(c.spots), c.capacity).bytes, c.bytes)
        << c.spots << " spots, capacity " << c.capacity;
  }
}

TEST(SpotDetection, UnknownMethodCodesActAsOtsu) {
  const Raster raster = disc_blot(220, 70, 3);
  Block gray = stage(raster.pixels);
  std::vector<std::vector<uint8_t>> results;
  // The first element is spelled uint32_t{kOtsu} so that the initializer list has a single element
  // type.
  for (uint32_t method : {uint32_t{kOtsu}, 9u, 5u, 0xFFFFFFFFu}) {
    Block out = output_block(kAdapterCapacity);
    const uint32_t bytes = fh_op_d(gray.offset(), static_cast<uint32_t>(raster.pixels.size()), raster.width,
                                   raster.height, engine_test::float_bits(0.5f), kDarkOnLight, method, out.offset(),
                                   kAdapterCapacity);
    // At least one spot must be found, so that equal outputs are not merely equal empty lists.
    ASSERT_GT(bytes, kEmptyList);
    results.emplace_back(out.data(), out.data() + bytes);
  }
  for (size_t k = 1; k < results.size(); ++k) EXPECT_EQ(results[k], results[0]);
}

TEST(SpotDetection, AnyNonzeroPolarityMeansLightSpots) {
  const Raster raster = disc_blot(70, 220, 5);
  EXPECT_EQ(detect(raster, 1.0f, kLightOnDark, kOtsu).spots.size(), kDiscs.size());
  // Any polarity other than kDarkOnLight, here 77, is treated as light spots.
  EXPECT_EQ(detect(raster, 1.0f, 77, kOtsu).spots.size(), kDiscs.size());
  // Looking for dark spots on light discs over a dark membrane finds nothing.
  EXPECT_TRUE(detect(raster, 1.0f, kDarkOnLight, kOtsu).spots.empty());
}

TEST(SpotDetection, SensitivityOutsideTheOfferedRangeIsHarmless) {
  const Raster raster = disc_blot(220, 70, 11);
  const float inf = std::numeric_limits<float>::infinity();
  // Covers both NaN signs, both infinities, out-of-range values and a negative subnormal. Each
  // call must still return a consistent list of at least the empty length.
  for (float sensitivity : {std::nanf(""), -std::nanf(""), inf, -inf, -5.0f, 0.0f, 7.5f, 1e30f, -1e-40f}) {
    for (uint32_t method : {kOtsu, kTriangle, kIsoData, kLi, kAdaptive}) {
      for (uint32_t polarity : {kDarkOnLight, kLightOnDark}) {
        EXPECT_GE(detect(raster, sensitivity, polarity, method).bytes, kEmptyList) << sensitivity << " " << method;
      }
    }
  }
}

// The listed cases agree with a cut of level − 80 × (1 − s) for dark spots and level + 80 × (1 −
// s) for light ones. It is computed in float, rounded to nearest and limited to 1 … 254. For
// example, 1 − 0.65f gives 28.000002, and 100 − 28.000002 rounds to 72.
TEST(DetectionParameters, GlobalCutFollowsTheSensitivityInSinglePrecision) {
  struct Case {
    uint32_t level;
    float sensitivity;
    bool dark;
    uint32_t cut;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {40, 0.65f, true, 11},    // 40 − 28.000002
      {100, 0.65f, true, 72},   // 100 − 28.000002 rounds to 72
      {20, 0.85f, false, 31},   // 11.999998 + 20
      {40, 0.85f, false, 52},   // rounds to 52
      {137, 1.0f, true, 137},   {137, 1.0f, false, 137},
      {0, 1.0f, true, 1},       {255, 1.0f, false, 254},  // limited to 1 … 254
      {100, 0.3f, true, 44},    {100, 0.3f, false, 156},
      {30, 0.3f, true, 1},      {230, 0.3f, false, 254},
      {100, 0.6f, true, 68},    // 100 − 31.999998
      {100, 0.6f, false, 132},  // 31.999998 + 100 rounds to 132
      {100, 0.8f, true, 84},    // 100 − 15.999999
      {100, 0.9f, false, 108},  // 8.000002 + 100
      {100, 1.5f, true, 140},   {100, 1.5f, false, 60},
      {100, inf, true, 254},    {100, inf, false, 1},
      {100, -inf, true, 1},     {100, -inf, false, 254},
      {100, std::nanf(""), true, 1}, {100, std::nanf(""), false, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engine::global_cut(c.level, c.sensitivity, c.dark), c.cut)
        << c.level << " " << c.sensitivity << " " << (c.dark ? "dark" : "light");
  }
}

// The offset falls from 11 at s = 0.3 to 3 at s = 1.0. Outside that range it stays within 2 … 40,
// and NaN takes the low end, 2.
TEST(DetectionParameters, AdaptiveOffsetAndWindow) {
  const float offered[] = {0.3f, 0.35f, 0.4f, 0.45f, 0.5f, 0.55f, 0.6f, 0.65f,
                           0.7f, 0.75f, 0.8f, 0.85f, 0.9f, 0.95f, 1.0f};
  const int32_t offsets[] = {11, 11, 10, 10, 9, 8, 8, 7, 7, 6, 5, 5, 4, 4, 3};
  for (size_t k = 0; k < std::size(offered); ++k) EXPECT_EQ(engine::adaptive_offset(offered[k]), offsets[k]) << offered[k];
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(engine::adaptive_offset(1.2f), 2);
  EXPECT_EQ(engine::adaptive_offset(-2.0f), 39);
  EXPECT_EQ(engine::adaptive_offset(-5.0f), 40);
  EXPECT_EQ(engine::adaptive_offset(inf), 2);
  EXPECT_EQ(engine::adaptive_offset(-inf), 40);
  EXPECT_EQ(engine::adaptive_offset(std::nanf("")), 2);

  struct Window {
    uint32_t width, height, half_width;
  };
  // The cases agree with the longer side divided by 16, rounded down, but at least 8. For example,
  // 143 gives 8, 144 gives 9 and 4096 gives 256.
  const Window windows[] = {{100, 60, 8}, {400, 300, 25}, {300, 400, 25}, {143, 10, 8}, {144, 10, 9},
                            {4096, 4096, 256}, {0, 0, 8}};
  for (const Window& w : windows) EXPECT_EQ(engine::adaptive_half_width(w.width, w.height), w.half_width);
}

TEST(SpotDetection, InvalidArgumentsWriteNothing) {
  Block gray = stage(std::vector<uint8_t>(40 * 30, 200));
  Block out = output_block(64);
  // Offsets are 32-bit positions in engine memory. Offset 0 means "none", and the memory size
  // marks the end.
  const uint32_t end_of_memory = static_cast<uint32_t>(engine::memory_size());
  struct Case {
    const char* what;
    uint32_t gray, length, width, height, out, capacity;
  };
  const Case cases[] = {
      {"no raster", 0, 1200, 40, 30, out.offset(), 64},
      {"no output", gray.offset(), 1200, 40, 30, 0, 64},
      {"length one short", gray.offset(), 1199, 40, 30, out.offset(), 64},
      {"length one long", gray.offset(), 1201, 40, 30, out.offset(), 64},
      {"size product wraps to 0", gray.offset(), 0, 65536, 65536, out.offset(), 64},
      {"size product wraps to the length", gray.offset(), 1200, 16, 268435531, out.offset(), 64},  // 2^32 + 1200
      {"raster past the end of memory", end_of_memory - 600, 1200, 40, 30, out.offset(), 64},
      {"output past the end of memory", gray.offset(), 1200, 40, 30, end_of_memory - 32, 64},
      {"capacity past the end of memory", gray.offset(), 1200, 40, 30, out.offset(), 0xFFFFFFF0u},
  };
  for (const Case& c : cases) {
    for (uint32_t method : {kOtsu, kAdaptive}) {
      EXPECT_EQ(fh_op_d(c.gray, c.length, c.width, c.height, engine_test::float_bits(1.0f), kDarkOnLight, method,
                        c.out, c.capacity),
                0u)
          << c.what;
      // Every refusal returns 0 and leaves the output bytes as they were, including the
      // out-of-range-output case, which points at a different place.
      EXPECT_TRUE(out.untouched()) << c.what;
    }
  }
}

TEST(SpotDetection, RasterWithoutPixelsGivesAnEmptyResult) {
  Block gray = stage({});
  for (uint32_t method : {kOtsu, kAdaptive}) {
    // Zero pixels with a matching zero length is valid input, even at 65536 × 0. Only the header
    // is written, and the byte after it keeps its canary.
    for (auto [width, height] : {std::pair{0u, 0u}, {0u, 17u}, {65536u, 0u}}) {
      Block out = output_block(8);
      EXPECT_EQ(fh_op_d(gray.offset(), 0, width, height, engine_test::float_bits(1.0f), kDarkOnLight, method,
                        out.offset(), 8),
                kEmptyList);
      EXPECT_EQ(read_u32(out.data() + fh::list::kCount), 0u);
      EXPECT_EQ(out.data()[kEmptyList], engine_test::kCanary);
    }
  }
}

// Restores working memory to 2^32 bytes after each test, even one that failed, so that the limit
// set below does not leak into later tests.
class SpotDetectionMemory : public ::testing::Test {
 protected:
  void TearDown() override { engine::reset_native_memory(uint64_t{1} << 32); }
};

TEST_F(SpotDetectionMemory, WorkingMemoryThatCannotBeHadEndsTheCallWithoutWriting) {
  // Beside the raster and the outputs, neither detection's two working rasters of 360,000 bytes fit nor
  // the opening's one.
  engine::reset_native_memory(16 * engine::kPageBytes);
  const Raster raster(600, 600, 200);
  Block gray = stage(raster.pixels);
  Block out = output_block(kAdapterCapacity);
  for (uint32_t method : {kOtsu, kAdaptive}) {
    EXPECT_THROW(fh_op_d(gray.offset(), 360000, 600, 600, engine_test::float_bits(1.0f), kDarkOnLight, method,
                         out.offset(), kAdapterCapacity),
                 engine::OutOfWorkingMemory);
    EXPECT_TRUE(out.untouched());
  }
  Block mask_out = output_block(360000);
  EXPECT_THROW(fh_op_m(gray.offset(), 360000, 600, 600, mask_out.offset()), engine::OutOfWorkingMemory);
  EXPECT_TRUE(mask_out.untouched());
}

// ---------------------------------------------------------------------------------------------
// Opening.

std::vector<uint8_t> open_mask(const std::vector<uint8_t>& mask, uint32_t width, uint32_t height) {
  Block in = stage(mask);
  Block out = output_block(static_cast<uint32_t>(mask.size()));
  EXPECT_EQ(fh_op_m(in.offset(), static_cast<uint32_t>(mask.size()), width, height, out.offset()), mask.size());
  EXPECT_EQ(in.bytes(), mask) << "the input is not modified";
  return out.bytes();
}

// The opening by its definition: erosion, then dilation, over full 3 × 3 neighbourhoods.
std::vector<uint8_t> reference_opening(const std::vector<uint8_t>& mask, uint32_t width, uint32_t height) {
  const auto filter = [&](const std::vector<uint8_t>& in, bool erode) {
    std::vector<uint8_t> out(in.size(), 0);
    for (uint32_t y = 1; y + 1 < height; ++y) {
      for (uint32_t x = 1; x + 1 < width; ++x) {
        int set = 0;
        for (uint32_t j = y - 1; j <= y + 1; ++j)
          for (uint32_t i = x - 1; i <= x + 1; ++i) set += in[size_t{j} * width + i] != 0;
        // Erosion needs all nine neighbours set and dilation any one of them. Every nonzero input
        // byte counts as set, and the output uses 255.
        out[size_t{y} * width + x] = (erode ? set == 9 : set > 0) ? 255 : 0;
      }
    }
    return out;
  };
  if (width < 3 || height < 3) return std::vector<uint8_t>(mask.size(), 0);
  return filter(filter(mask, true), false);
}

// Whatever the input values, pixels that survive come out as 255, and pixels on the frame always
// come out as 0.
TEST(MaskOpening, RemovesWhatCannotHoldAThreeByThreeSquare) {
  struct Case {
    const char* what;
    uint32_t width, height;
    std::vector<uint8_t> mask, opened;
  };
  // clang-format off
  const Case cases[] = {
      {"single pixel", 5, 5,
       {0,0,0,0,0, 0,0,0,0,0, 0,0,9,0,0, 0,0,0,0,0, 0,0,0,0,0},
       std::vector<uint8_t>(25, 0)},
      {"two-pixel line", 6, 5,
       {0,0,0,0,0,0, 0,1,1,1,1,0, 0,1,1,1,1,0, 0,0,0,0,0,0, 0,0,0,0,0,0},
       std::vector<uint8_t>(30, 0)},
      {"3 x 3 square, any nonzero byte", 5, 5,
       {0,0,0,0,0, 0,1,2,3,0, 0,4,255,6,0, 0,7,8,128,0, 0,0,0,0,0},
       {0,0,0,0,0, 0,255,255,255,0, 0,255,255,255,0, 0,255,255,255,0, 0,0,0,0,0}},
      {"full mask loses its frame", 5, 4,
       std::vector<uint8_t>(20, 1),
       {0,0,0,0,0, 0,255,255,255,0, 0,255,255,255,0, 0,0,0,0,0}},
      {"square with a spur", 6, 5,
       {0,0,0,0,0,0, 0,1,1,1,1,1, 0,1,1,1,0,0, 0,1,1,1,0,0, 0,0,0,0,0,0},
       {0,0,0,0,0,0, 0,255,255,255,0,0, 0,255,255,255,0,0, 0,255,255,255,0,0, 0,0,0,0,0,0}},
      {"two columns", 2, 4, std::vector<uint8_t>(8, 255), std::vector<uint8_t>(8, 0)},
      {"two rows", 7, 2, std::vector<uint8_t>(14, 255), std::vector<uint8_t>(14, 0)},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(open_mask(c.mask, c.width, c.height), c.opened) << c.what;
}

TEST(MaskOpening, MatchesTheDefinitionOnRandomMasks) {
  Random random{42};
  for (uint32_t width : {3u, 4u, 8u, 9u, 10u, 17u, 31u, 64u, 67u}) {
    for (uint32_t height : {3u, 5u, 12u}) {
      for (int density : {50, 75, 90}) {
        std::vector<uint8_t> mask(size_t{width} * height);
        // Each pixel is nonzero with probability density/100, and then takes a random value 1 …
        // 255.
        for (uint8_t& p : mask) p = random.between(0, 99) < density ? static_cast<uint8_t>(random.between(1, 255)) : 0;
        EXPECT_EQ(open_mask(mask, width, height), reference_opening(mask, width, height))
            << width << " x " << height << " at " << density << "%";
      }
    }
  }
}

TEST(MaskOpening, InvalidArgumentsWriteNothing) {
  Block mask = stage(std::vector<uint8_t>(20, 255));
  Block out = output_block(20);
  const uint32_t end_of_memory = static_cast<uint32_t>(engine::memory_size());
  struct Case {
    const char* what;
    uint32_t mask, length, width, height, out;
  };
  const Case cases[] = {
      {"no mask", 0, 20, 5, 4, out.offset()},
      {"no output", mask.offset(), 20, 5, 4, 0},
      {"length one short", mask.offset(), 19, 5, 4, out.offset()},
      {"no pixels", mask.offset(), 0, 0, 4, out.offset()},
      {"size product wraps", mask.offset(), 0, 65536, 65536, out.offset()},
      {"mask past the end of memory", end_of_memory - 10, 20, 5, 4, out.offset()},
      {"output past the end of memory", mask.offset(), 20, 5, 4, end_of_memory - 10},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fh_op_m(c.mask, c.length, c.width, c.height, c.out), 0u) << c.what;
    EXPECT_TRUE(out.untouched()) << c.what;
  }
}

// ---------------------------------------------------------------------------------------------
// The whole pipeline against a direct transcription of its definition: per-pixel smoothing, a
// summed-area table, the 3 × 3 opening by neighbourhoods, and per-pixel two-pass labelling.

std::vector<uint8_t> reference_detection(const Raster& raster, float s, uint32_t polarity, uint32_t method) {
  const int64_t w = raster.width, h = raster.height;
  std::vector<uint8_t> result(list_length(0, circle::kBytes), 0);
  // No pixels gives just the header, with a count of 0.
  if (w * h == 0) return result;
  const auto clamp = [](int64_t v, int64_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
  std::vector<uint8_t> first(raster.pixels.size()), smooth(raster.pixels.size());
  const int weights[5] = {1, 4, 6, 4, 1};
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 0; x < w; ++x) {
      int sum = 0;
      for (int k = 0; k < 5; ++k) sum += weights[k] * raster.pixels[y * w + clamp(x + k - 2, w - 1)];
      // Rounds to nearest by adding 8 before dividing by 16, which is the kernel's total weight.
      // The first pass is stored as bytes before the vertical pass.
      first[y * w + x] = static_cast<uint8_t>((sum + 8) / 16);
    }
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 0; x < w; ++x) {
      int sum = 0;
      for (int k = 0; k < 5; ++k) sum += weights[k] * first[clamp(y + k - 2, h - 1) * w + x];
      smooth[y * w + x] = static_cast<uint8_t>((sum + 8) / 16);
    }

  // Only polarity 0 means dark spots.
  const bool dark = polarity == 0;
  std::vector<uint8_t> mask(smooth.size(), 0);
  if (method == kAdaptive) {
    const int64_t c = engine::adaptive_offset(s);
    const int64_t r = engine::adaptive_half_width(raster.width, raster.height);
    // An inclusive prefix-sum table with an extra zero first row and column. Entry (y + 1, x + 1)
    // holds the sum of rows 0 … y and columns 0 … x.
    std::vector<uint64_t> table((w + 1) * (h + 1), 0);
    for (int64_t y = 0; y < h; ++y) {
      uint64_t row = 0;
      for (int64_t x = 0; x < w; ++x) {
        row += smooth[y * w + x];
        table[(y + 1) * (w + 1) + x + 1] = table[y * (w + 1) + x + 1] + row;
      }
    }
    for (int64_t y = 0; y < h; ++y)
      for (int64_t x = 0; x < w; ++x) {
        // The window is clipped to the raster, with y1 and x1 exclusive. Edge pixels therefore
        // average over fewer pixels.
        const int64_t y0 = std::max<int64_t>(0, y - r), y1 = std::min(h, y + r + 1);
        const int64_t x0 = std::max<int64_t>(0, x - r), x1 = std::min(w, x + r + 1);
        const uint64_t sum = table[y0 * (w + 1) + x0] + table[y1 * (w + 1) + x1] - table[y0 * (w + 1) + x1] -
                             table[y1 * (w + 1) + x0];
        // The mean is rounded down. Comparisons are strict, so a pixel exactly offset away from
        // the mean is not marked.
        const int64_t mean = static_cast<int64_t>(sum / static_cast<uint64_t>((x1 - x0) * (y1 - y0)));
        const int64_t v = smooth[y * w + x];
        mask[y * w + x] = (dark ? v < mean - c : v > mean + c) ? 255 : 0;
      }
  } else {
    Block staged = stage(smooth);
    // Method codes above kLi are thresholded as Otsu, matching UnknownMethodCodesActAsOtsu.
    const uint32_t level = fh_op_t(staged.offset(), static_cast<uint32_t>(smooth.size()), method <= fh::kLi ? method : fh::kOtsu);
    const int64_t cut = engine::global_cut(level, s, dark);
    for (size_t i = 0; i < smooth.size(); ++i) mask[i] = (dark ? smooth[i] < cut : smooth[i] > cut) ? 255 : 0;
  }
  const std::vector<uint8_t> opened = reference_opening(mask, raster.width, raster.height);

  // parent[0] is a placeholder, so 0 can mean background and real labels start at 1.
  std::vector<uint32_t> labels(opened.size(), 0), parent(1, 0);
  // Follows parent links without shortening them, which is enough for test-sized rasters.
  const auto root = [&](uint32_t label) {
    while (parent[label] != label) label = parent[label];
    return label;
  };
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 0; x < w; ++x) {
      if (!opened[y * w + x]) continue;
      const uint32_t left = x > 0 ? labels[y * w + x - 1] : 0, up = y > 0 ? labels[(y - 1) * w + x] : 0;
      uint32_t& label = labels[y * w + x];
      if (!left && !up) {
        label = static_cast<uint32_t>(parent.size());
        parent.push_back(label);
      } else if (!left || !up) {
        label = left ? left : up;
      } else {
        // Roots are merged with the larger one pointing to the smaller. Each component's root is
        // therefore its first label, given to its first pixel in raster order, and that is why
        // spots come out by top row and then by column.
        label = std::min(left, up);
        const uint32_t a = root(left), b = root(up);
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
      }
    }
  struct Measure {
    uint32_t area = 0, boundary = 0;
    double column_sum = 0, row_sum = 0;
  };
  // Pixels add to their root's entry only, so only roots carry measures.
  std::vector<Measure> measures(parent.size());
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 0; x < w; ++x) {
      if (!labels[y * w + x]) continue;
      Measure& m = measures[root(labels[y * w + x])];
      ++m.area;
      m.column_sum += static_cast<double>(x);
      m.row_sum += static_cast<double>(y);
      // The frame test comes first, so the neighbour lookups after it never leave the raster.
      const bool frame = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      if (frame || !opened[y * w + x - 1] || !opened[y * w + x + 1] || !opened[(y - 1) * w + x] ||
          !opened[(y + 1) * w + x])
        ++m.boundary;
    }
  // The adaptive mask accepts smaller and less circular components than the global methods.
  const uint32_t minimum_area = method == kAdaptive ? 30 : 50;
  const float minimum_circularity = method == kAdaptive ? 0.55f : 0.7f;
  uint32_t count = 0;
  for (uint32_t label = 1; label < parent.size(); ++label) {
    const Measure& m = measures[label];
    // Labels merged into another are skipped because their pixels were counted at the root. The
    // area limits are inclusive.
    if (parent[label] != label || m.area < minimum_area || m.area > static_cast<uint64_t>(w * h / 4) ||
        m.boundary == 0)
      continue;
    // The ratio is the area times a constant over the squared boundary count. The 10 × 10 square
    // gives about 0.97 and the 20 × 3 bar about 0.43.
    const float circularity = (static_cast<float>(m.area) * 12.566370964050293f) /
                              (static_cast<float>(m.boundary) * static_cast<float>(m.boundary));
    if (circularity < minimum_circularity) continue;
    ++count;
    // The id is the running count, so accepted components are numbered 1 … count in label order.
    engine_test::write_u32(result, count);
    engine_test::write_f32(result, static_cast<float>(m.column_sum / m.area));
    engine_test::write_f32(result, static_cast<float>(m.row_sum / m.area));
    engine_test::write_f32(result, std::sqrt(static_cast<float>(m.area) / 3.1415927410125732f));
  }
  // The count is known only after filtering, so it is patched into the header at the end.
  std::memcpy(result.data() + fh::list::kCount, &count, 4);
  return result;
}

// A scene of random blobs, bars and rings over a noisy membrane.
Raster random_scene(uint32_t width, uint32_t height, Random& random, bool dark_spots) {
  const uint8_t membrane = dark_spots ? 210 : 40;
  const uint8_t spot = dark_spots ? 60 : 200;
  Raster raster(width, height, membrane);
  // One shape per 300 pixels, plus one, so even a 1 × 1 raster gets a shape.
  const int shapes = static_cast<int>(width * height / 300) + 1;
  for (int k = 0; k < shapes; ++k) {
    const int cx = random.between(0, static_cast<int>(width) - 1), cy = random.between(0, static_cast<int>(height) - 1);
    // Independent radii of 1 … 12 give discs, ellipses and thin bars. Shapes may be cut off at the
    // raster edges.
    const int rx = random.between(1, 12), ry = random.between(1, 12);
    // Levels vary by ±30 around the spot level and stay within 30 … 230.
    const uint8_t level = static_cast<uint8_t>(spot + random.between(-30, 30));
    for (int y = std::max(0, cy - ry); y <= std::min(static_cast<int>(height) - 1, cy + ry); ++y)
      for (int x = std::max(0, cx - rx); x <= std::min(static_cast<int>(width) - 1, cx + rx); ++x)
        if ((x - cx) * (x - cx) * ry * ry + (y - cy) * (y - cy) * rx * rx <= rx * rx * ry * ry)
          raster.at(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) = level;
  }
  // Unlike disc_blot, the noise here is clamped to 0 … 255 rather than wrapped.
  for (uint8_t& p : raster.pixels) p = static_cast<uint8_t>(std::clamp(p + random.between(-12, 12), 0, 255));
  return raster;
}

TEST(SpotDetection, MatchesTheDirectDefinitionOnRandomScenes) {
  Random random{2024};
  size_t spots_found = 0;
  // The sizes include degenerate ones (1 × 1 and 2 × 7, too small for a 3 × 3 square to fit) and
  // tall and wide rasters.
  const uint32_t sizes[][2] = {{1, 1}, {2, 7}, {3, 3}, {9, 11}, {37, 23}, {64, 50}, {130, 97}, {203, 61}, {17, 150}};
  for (const auto& size : sizes) {
    for (uint32_t polarity : {kDarkOnLight, kLightOnDark}) {
      const Raster raster = random_scene(size[0], size[1], random, polarity == kDarkOnLight);
      for (uint32_t method : {kOtsu, kTriangle, kIsoData, kLi, kAdaptive}) {
        for (float s : {0.3f, 0.65f, 1.0f}) {
          Block gray = stage(raster.pixels);
          Block out = output_block(kAdapterCapacity);
          const uint32_t bytes =
              fh_op_d(gray.offset(), static_cast<uint32_t>(raster.pixels.size()), raster.width, raster.height,
                      engine_test::float_bits(s), polarity, method, out.offset(), kAdapterCapacity);
          const std::vector<uint8_t> expected = reference_detection(raster, s, polarity, method);
          spots_found += (expected.size() - kEmptyList) / circle::kBytes;
          // The engine's output must match the reference byte for byte: header, order, ids and
          // float bits.
          EXPECT_EQ(std::vector<uint8_t>(out.data(), out.data() + bytes), expected)
              << size[0] << " x " << size[1] << ", polarity " << polarity << ", method " << method << ", s " << s;
        }
      }
    }
  }
  EXPECT_GT(spots_found, 500u) << "the scenes must hold spots for the comparison to mean something";
}

// The adaptive mask with 32-bit sums against the one with 64-bit sums, which the comparison above checks
// against the summed-area table; the largest window that fits 32 bits is in the table, on a raster whose
// sums and limits come close to 2^32, and a raster so wide that the running totals along a row pass 2^32.
TEST(AdaptiveBinarisation, SumsIn32BitsGiveTheMaskOf64BitSums) {
  struct Case {
    uint32_t width, height, half_width;
  };
  const Case cases[] = {{3, 3, 1},     {17, 5, 2},    {64, 50, 8},         {300, 40, 37},
                        {40, 300, 37}, {600, 20, 400}, {3809, 3809, 1904}, {40000, 600, 2500}};
  Random random{77};
  size_t marked_small = 0, marked_large = 0;
  for (const Case& c : cases) {
    // Each case must itself qualify for 32-bit sums, including 600 × 20 with a window larger than
    // the raster.
    ASSERT_TRUE(engine::adaptive_sums_fit_32_bits(c.width, c.height, c.half_width));
    for (uint32_t polarity : {kDarkOnLight, kLightOnDark}) {
      const bool large = c.width > 1000;
      Raster raster = large ? Raster(c.width, c.height, 255) : random_scene(c.width, c.height, random, polarity == kDarkOnLight);
      // The limits of dark spots near the top level come close to 2^32; pixels more than 40 below the
      // window's mean are marked.
      if (large) for (uint8_t& p : raster.pixels) p = static_cast<uint8_t>(random.between(150, 255));
      // The largest offset gives the largest limits; the large rasters take only that one.
      for (int32_t offset : large ? std::vector<int32_t>{40} : std::vector<int32_t>{2, 11, 40}) {
        std::vector<uint8_t> narrow(raster.pixels.size()), wide(raster.pixels.size());
        engine::Scratch scratch;
        const bool dark = polarity == kDarkOnLight;
        // The narrow variant takes the offset unsigned and the wide one signed. Both share the
        // same Scratch.
        engine::binarise_adaptive_narrow(raster.pixels.data(), narrow.data(), scratch, c.width, c.height,
                                         static_cast<uint32_t>(offset), c.half_width, dark);
        engine::binarise_adaptive_wide(raster.pixels.data(), wide.data(), scratch, c.width, c.height, offset,
                                       c.half_width, dark);
        EXPECT_EQ(narrow, wide) << c.width << " x " << c.height << ", R " << c.half_width << ", polarity " << polarity
                                << ", C " << offset;
        (large ? marked_large : marked_small) += static_cast<size_t>(std::count(wide.begin(), wide.end(), 0xFF));
      }
    }
  }
  // The masks must mark pixels for the comparison to mean something.
  EXPECT_GT(marked_small, 10000u);
  EXPECT_GT(marked_large, 1000000u);
}

TEST(AdaptiveBinarisation, ThirtyTwoBitSumsAreTakenOnlyWhereEveryLimitFits) {
  struct Case {
    uint32_t width, height, half_width;
    bool fits;
  };
  // 296 × 3809² is just below 2^32, 296 × 3811² above it; a raster smaller than the window cuts it.
  const Case cases[] = {{4000, 4000, 1904, true}, {4000, 4000, 1905, false}, {4000, 10, 1905, true},
                        {3809, 3809, 100000, true}, {3810, 3810, 100000, false}, {65536, 65536, 4096, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(engine::adaptive_sums_fit_32_bits(c.width, c.height, c.half_width), c.fits)
        << c.width << " x " << c.height << ", R " << c.half_width;
  }
}

}  // namespace
