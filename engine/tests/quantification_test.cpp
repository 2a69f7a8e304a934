/*
 * Tests `fh_op_q`, which measures circular ROIs on an 8-bit grayscale raster and writes one result
 * record per ROI into an output list. Each test builds a raster with `Image`, encodes ROIs and
 * settings as byte records with `roi_list` and `settings_record`, and stages them in engine
 * memory. `quantify` makes the call and `decode` turns the output bytes back into `Result` values,
 * checking that padding and reserved bytes are zero. The cases cover disc membership, the annular
 * median background, the rolling-ball background, optical density, saturation, relative signal,
 * polarity, non-finite ROIs, and rejection of bad lengths, offsets and capacities.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "contract.h"
#include "engine_memory.h"
#include "rolling_ball.h"

using engine_test::Block;
using engine_test::float_bits;
using engine_test::output_block;
using engine_test::read_f32;
using engine_test::read_u32;
using engine_test::stage;

namespace {

using engine_test::list_length;
using fh::kAnnular, fh::kDarkOnLight, fh::kGrayscale, fh::kLightOnDark, fh::kNotComputedBits, fh::kRollingBall;
// Short alias so the settings in the test cases fit on one line.
constexpr uint32_t kOd = fh::kOpticalDensity;
namespace circle = fh::circle_record;
namespace result = fh::result_record;

// Lengths of lists: one ROI, no ROI, one result record.
constexpr uint32_t kOneRoi = list_length(1, circle::kBytes);
constexpr uint32_t kNoRoi = list_length(0, circle::kBytes);
constexpr uint32_t kOneResult = list_length(1, result::kBytes);
constexpr uint32_t kSettingsBytes = fh::settings_record::kBytes;

// Row-major raster with one byte per pixel. `width * height` is computed in `size_t`, so a large
// raster cannot wrap the element count.
struct Image {
  uint32_t width, height;
  std::vector<uint8_t> levels;

  Image(uint32_t w, uint32_t h, uint8_t level) : width(w), height(h), levels(size_t{w} * h, level) {}
  uint8_t& at(uint32_t x, uint32_t y) { return levels[size_t{y} * width + x]; }

  // Paints the pixels within `radius` of the integer centre (cx, cy).
  void paint_disc(int cx, int cy, int radius, uint8_t level) {
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const int dx = static_cast<int>(x) - cx, dy = static_cast<int>(y) - cy;
        if (dx * dx + dy * dy <= radius * radius) at(x, y) = level;
      }
    }
  }
};

// Circle in pixel coordinates, in the same field order as the encoded circle record.
struct Roi {
  uint32_t id;
  float cx, cy, radius;
};

// The defaults give grayscale mode, annular background and a 5 % saturation warning, which most
// tests rely on when they write `Settings{}`.
struct Settings {
  uint32_t quant_mode = kGrayscale;
  uint32_t background_method = kAnnular;
  uint32_t rolling_ball_radius = 0;
  float saturation_warn_percent = 5.0f;
};

// Encodes the ROIs as a counted list. `list_length(k, ...)` serves both as the total size for k
// records and as the byte offset of record k, so record k begins right after the header and the k
// records before it.
std::vector<uint8_t> roi_list(const std::vector<Roi>& rois) {
  std::vector<uint8_t> bytes(list_length(static_cast<uint32_t>(rois.size()), circle::kBytes));
  engine_test::put_u32(bytes.data() + fh::list::kCount, static_cast<uint32_t>(rois.size()));
  for (size_t k = 0; k < rois.size(); ++k) {
    uint8_t* record = bytes.data() + list_length(static_cast<uint32_t>(k), circle::kBytes);
    engine_test::put_u32(record + circle::kId, rois[k].id);
    engine_test::put_f32(record + circle::kCx, rois[k].cx);
    engine_test::put_f32(record + circle::kCy, rois[k].cy);
    engine_test::put_f32(record + circle::kRadius, rois[k].radius);
  }
  return bytes;
}

// Fills only the four known fields. The rest of the record, if any, stays zero from the vector's
// initialisation.
std::vector<uint8_t> settings_record(const Settings& settings) {
  namespace layout = fh::settings_record;
  std::vector<uint8_t> bytes(layout::kBytes);
  engine_test::put_u32(bytes.data() + layout::kQuantMode, settings.quant_mode);
  engine_test::put_u32(bytes.data() + layout::kBackgroundMethod, settings.background_method);
  engine_test::put_u32(bytes.data() + layout::kRollingBallRadius, settings.rolling_ball_radius);
  engine_test::put_f32(bytes.data() + layout::kSaturationWarnPercent, settings.saturation_warn_percent);
  return bytes;
}

// Mirrors one decoded result record. `od_bits` holds the raw 32 bits so tests can compare them
// exactly against `kNotComputedBits` or `float_bits(...)`. `od()` reinterprets those bits as a
// float for tolerance checks.
struct Result {
  uint32_t id, type;
  float mean, integrated_density, background, corrected, relative_percent;
  uint8_t saturated;
  float saturated_percent, raw_integrated_density, ctcf;
  uint32_t od_bits;
  float od() const { return read_f32(reinterpret_cast<const uint8_t*>(&od_bits)); }
};

// Splits an output list into `Result` values, using the count at the head of the list.
std::vector<Result> decode(const std::vector<uint8_t>& bytes) {
  std::vector<Result> results;
  const uint32_t count = read_u32(bytes.data() + fh::list::kCount);
  // The list's length must match its own count exactly, so surplus or missing bytes fail here.
  EXPECT_EQ(bytes.size(), list_length(count, result::kBytes));
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* r = bytes.data() + list_length(k, result::kBytes);
    results.push_back(Result{read_u32(r + result::kId), read_u32(r + result::kType), read_f32(r + result::kMean),
                             read_f32(r + result::kIntegratedDensity), read_f32(r + result::kBackground),
                             read_f32(r + result::kCorrected), read_f32(r + result::kRelativePercent),
                             r[result::kSaturated], read_f32(r + result::kSaturatedPercent),
                             read_f32(r + result::kRawIntDen), read_f32(r + result::kCtcf),
                             read_u32(r + result::kOd)});
    // The bytes after the one-byte saturation flag must be zero, as must the reserved area below.
    // A non-zero byte reports the record index.
    const uint8_t* padding = r + result::kSaturatedPadding;
    EXPECT_EQ(std::vector<uint8_t>(padding, padding + result::kSaturatedPaddingBytes),
              std::vector<uint8_t>(result::kSaturatedPaddingBytes, 0))
        << "record " << k;
    const uint8_t* reserved = r + result::kReserved;
    EXPECT_EQ(std::vector<uint8_t>(reserved, reserved + result::kReservedBytes),
              std::vector<uint8_t>(result::kReservedBytes, 0))
        << "record " << k;
  }
  return results;
}

// Runs fh_op_q with the capacity the page offers (room for one result record per ROI, at least one).
std::vector<Result> quantify(const Image& image, const std::vector<Roi>& rois, const Settings& settings,
                             uint32_t polarity) {
  // Each input is copied into its own block of engine memory, and the engine reads it by offset.
  Block gray = stage(image.levels);
  Block list = stage(roi_list(rois));
  Block record = stage(settings_record(settings));
  // The capacity is room for exactly one record per ROI. An empty list still gets room for one
  // record, which also tests that an empty ROI list writes only its header.
  const uint32_t capacity = list_length(static_cast<uint32_t>(std::max<size_t>(rois.size(), 1)), result::kBytes);
  Block out = output_block(capacity);
  const uint32_t written =
      fh_op_q(gray.offset(), static_cast<uint32_t>(image.levels.size()), image.width, image.height, list.offset(),
              list.size(), record.offset(), record.size(), polarity, out.offset(), capacity);
  // A successful call returns the exact list length for the number of ROIs. A rejected call
  // returns 0.
  EXPECT_EQ(written, list_length(static_cast<uint32_t>(rois.size()), result::kBytes));
  // After a rejection the output would be read as garbage, so nothing is decoded and the result is
  // empty.
  if (written < fh::list::kFirstRecord) return {};
  return decode(std::vector<uint8_t>(out.data(), out.data() + written));
}

Result quantify_one(const Image& image, const Roi& roi, const Settings& settings, uint32_t polarity) {
  const std::vector<Result> results = quantify(image, {roi}, settings, polarity);
  // A default `Result` (all zero) stands in when the call failed, so the later expectations fail
  // instead of indexing an empty vector.
  return results.empty() ? Result{} : results[0];
}

// A dark disc of 317 pixels at level 100 on a membrane of 200, with an ROI that matches the disc.
TEST(EngineQuantification, DarkDotOnALightMembraneWithOpticalDensity) {
  Image image(120, 120, 200);
  image.paint_disc(50, 50, 10, 100);
  const Result r = quantify_one(image, {7, 50, 50, 10}, Settings{kOd, kAnnular, 0, 5}, kDarkOnLight);
  EXPECT_EQ(r.id, 7u);
  EXPECT_EQ(r.type, 0u);
  EXPECT_EQ(r.mean, 100.0f);
  // Integrated density is mean × pixel count: 100 × 317 = 31700.
  EXPECT_EQ(r.integrated_density, 31700.0f);
  EXPECT_EQ(r.background, 200.0f);
  // Under dark-on-light the correction is background − mean: 200 − 100 = 100. The ROI is the only
  // one, so its relative signal is 100 %.
  EXPECT_EQ(r.corrected, 100.0f);
  EXPECT_EQ(r.relative_percent, 100.0f);
  EXPECT_EQ(r.raw_integrated_density, 31700.0f);
  // CTCF is raw integrated density − count × background: 31700 − 317 × 200 = −31700. Unlike
  // `corrected`, it is not made positive by the polarity.
  EXPECT_EQ(r.ctcf, -31700.0f);
  // The value equals log10(255 / 100), and the OpticalDensity test's cases fit the same relation.
  EXPECT_NEAR(r.od(), 0.40654, 1e-5);
  EXPECT_EQ(r.saturated_percent, 0.0f);
  EXPECT_EQ(r.saturated, 0);
}

TEST(EngineQuantification, RingOfRadiusTenHoldsItsMedianAt940Pixels) {
  // Darkening ring pixels (10 < d ≤ 20) in scan order: the median of 940 values lies between positions 469
  // and 470, so it moves exactly when the 470th value changes.
  struct Case {
    int darkened;
    float background;
  };
  // With 940 ring values, 30 % (282) are trimmed from each end, which leaves 376. The median is
  // then the mean of sorted positions 469 and 470. With 469 zeros it is (200 + 200) / 2. With 470
  // zeros it is (0 + 200) / 2 = 100. With 471 zeros it is 0.
  for (const Case c : {Case{469, 200.0f}, Case{470, 100.0f}, Case{471, 0.0f}}) {
    Image image(120, 120, 200);
    image.paint_disc(50, 50, 10, 100);
    int darkened = 0;
    for (uint32_t y = 0; y < image.height; ++y) {
      for (uint32_t x = 0; x < image.width; ++x) {
        const int d2 = (static_cast<int>(x) - 50) * (static_cast<int>(x) - 50) +
                       (static_cast<int>(y) - 50) * (static_cast<int>(y) - 50);
        // The ring is the band between the ROI radius (10) and twice it (20), with the inner edge
        // excluded and the outer edge included.
        if (d2 > 100 && d2 <= 400 && darkened < c.darkened) {
          image.at(x, y) = 0;
          ++darkened;
        }
      }
    }
    EXPECT_EQ(quantify_one(image, {1, 50, 50, 10}, Settings{}, kDarkOnLight).background, c.background)
        << c.darkened << " darkened";
  }
}

// A pixel counts when the squared distance from its integer coordinates to the centre is at most
// radius². Two examples: radius 0 on a pixel centre keeps that one pixel, and centre x 50.5 with
// radius 0.5 keeps pixels 50 and 51 at distance exactly 0.5.
TEST(EngineQuantification, DiscPixelCounts) {
  // On a raster of level 1 the raw integrated density is the pixel count.
  struct Case {
    const char* what;
    float cx, cy, radius;
    float count;
  };
  const Case cases[] = {
      {"radius 10 on a pixel centre", 50, 50, 10, 317},
      {"radius 1", 50, 50, 1, 5},
      {"radius 0 on a pixel centre", 50, 50, 0, 1},
      {"radius 0 between pixels", 50.5f, 50, 0, 0},
      {"quarter disc at the top-left pixel", 0, 0, 10, 90},
      {"half a pixel apart, radius 0.5", 50.5f, 50, 0.5f, 2},
      {"centred between four pixels, radius 5", 50.5f, 50.5f, 5, 80},
      {"entirely outside", -40, 50, 10, 0},
      {"beyond the far corner", 150, 150, 10, 0},
  };
  const Image image(100, 100, 1);
  for (const Case& c : cases) {
    EXPECT_EQ(quantify_one(image, {1, c.cx, c.cy, c.radius}, Settings{}, kDarkOnLight).raw_integrated_density,
              c.count)
        << c.what;
  }
}

// No pixel of the ROI lies in the image, but the annular background still comes from the part of
// its ring that does.
TEST(EngineQuantification, RoiOutsideTheImageMeasuresNothingButItsRing) {
  const Image image(100, 100, 200);
  // The ring (radius 20) reaches 5 columns into the image; the ROI itself covers no pixel.
  const Result inside_ring = quantify_one(image, {1, -15, 50, 10}, Settings{kOd, kAnnular, 0, 5}, kDarkOnLight);
  EXPECT_EQ(inside_ring.mean, 0.0f);
  EXPECT_EQ(inside_ring.integrated_density, 0.0f);
  EXPECT_EQ(inside_ring.raw_integrated_density, 0.0f);
  EXPECT_EQ(inside_ring.saturated_percent, 0.0f);
  EXPECT_EQ(inside_ring.ctcf, 0.0f);
  // With no pixels in the ROI, optical density is reported as not computed rather than derived
  // from a mean of 0.
  EXPECT_EQ(inside_ring.od_bits, kNotComputedBits);
  EXPECT_EQ(inside_ring.background, 200.0f);
  // The correction is background − mean = 200 − 0.
  EXPECT_EQ(inside_ring.corrected, 200.0f);

  const Result far_away = quantify_one(image, {2, -100, -100, 10}, Settings{kOd, kAnnular, 0, 5}, kDarkOnLight);
  // Neither the ROI nor its ring touches the image, so the background is 0.
  EXPECT_EQ(far_away.background, 0.0f);
  EXPECT_EQ(far_away.corrected, 0.0f);
  EXPECT_EQ(far_away.od_bits, kNotComputedBits);
}

// On a flat image the background equals the level under both methods and both polarities, so every
// correction and relative signal is 0. Level 255 counts as saturated, which makes 100 % of the
// pixels saturated and sets the flag.
TEST(EngineQuantification, UniformImagesUnderBothMethods) {
  struct Case {
    uint8_t level;
    float saturated_percent;
    uint8_t saturated;
  };
  const std::vector<Roi> rois = {{1, 40, 40, 20}, {2, 100.5f, 99.25f, 20}, {3, 160, 150, 20}};
  for (const Case c : {Case{200, 0.0f, 0}, Case{255, 100.0f, 1}}) {
    const Image image(200, 200, c.level);
    // The ball radius of 60 is used only by the rolling-ball method.
    for (const uint32_t method : {kAnnular, kRollingBall}) {
      for (const uint32_t polarity : {kDarkOnLight, kLightOnDark}) {
        for (const Result& r : quantify(image, rois, Settings{kGrayscale, method, 60, 5}, polarity)) {
          SCOPED_TRACE(testing::Message() << "level " << +c.level << " method " << method << " polarity "
                                          << polarity << " ROI " << r.id);
          EXPECT_EQ(r.mean, static_cast<float>(c.level));
          EXPECT_EQ(r.background, static_cast<float>(c.level));
          EXPECT_EQ(r.corrected, 0.0f);
          EXPECT_EQ(r.relative_percent, 0.0f);
          EXPECT_EQ(r.saturated_percent, c.saturated_percent);
          EXPECT_EQ(r.saturated, c.saturated);
          // Grayscale mode never computes optical density, even for a mean of 255.
          EXPECT_EQ(r.od_bits, kNotComputedBits);
        }
      }
    }
  }
}

// A bright disc (180) on a background of 40.
TEST(EngineQuantification, PolarityDecidesTheSignOfTheCorrection) {
  Image image(100, 100, 40);
  image.paint_disc(50, 50, 10, 180);
  struct Case {
    uint32_t polarity;
    float corrected;
  };
  // Polarity 7 is not dark-on-light and gives the same result as light-on-dark. Under
  // dark-on-light, background − mean is −140, which the engine reports as 0.
  for (const Case c : {Case{kLightOnDark, 140.0f}, Case{7, 140.0f}, Case{kDarkOnLight, 0.0f}}) {
    const Result r = quantify_one(image, {1, 50, 50, 10}, Settings{}, c.polarity);
    EXPECT_EQ(r.background, 40.0f) << "polarity " << c.polarity;
    EXPECT_EQ(r.corrected, c.corrected) << "polarity " << c.polarity;
    // CTCF does not depend on polarity: 317 × 180 − 317 × 40.
    EXPECT_EQ(r.ctcf, 317.0f * 180.0f - 317.0f * 40.0f) << "polarity " << c.polarity;
  }
}

// The ring of an ROI centred at x = 0 loses its left half, and 480 pixels remain. Trimming 144
// from each end keeps 192, so the median is the mean of sorted positions 239 and 240: (100 + 101)
// / 2 = 100.5.
TEST(EngineQuantification, ClippedRingWithAnEvenCountTakesTheMeanOfTheMiddleValues) {
  // Centred on the left edge, the ring keeps 480 pixels: the first half in scan order at 100, the rest at 101.
  Image image(100, 100, 0);
  std::vector<uint8_t*> ring;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      const int d2 = static_cast<int>(x * x) + (static_cast<int>(y) - 50) * (static_cast<int>(y) - 50);
      if (d2 > 100 && d2 <= 400) ring.push_back(&image.at(x, y));
    }
  }
  ASSERT_EQ(ring.size(), 480u);
  // Even so, the first 240 pixels in scan order are set to 100 and the rest to 101, which makes
  // sorted positions 239 and 240 differ.
  for (size_t i = 0; i < ring.size(); ++i) *ring[i] = i < ring.size() / 2 ? 100 : 101;
  EXPECT_EQ(quantify_one(image, {1, 0, 50, 10}, Settings{}, kDarkOnLight).background, 100.5f);
}

// Two pixels, at 25 and 26, on a saturated field. The ROI at (50.5, 50) with radius 0.5 covers
// exactly those two pixels, giving a mean of 25.5 and an optical density of log10(255 / 25.5) = 1.
TEST(EngineQuantification, OpticalDensity) {
  Image image(100, 100, 255);
  image.at(50, 50) = 25;
  image.at(51, 50) = 26;
  struct Case {
    const char* what;
    uint32_t mode;
    Roi roi;
    uint32_t od_bits;
  };
  // The last case has an ROI that covers no pixel, so OD mode reports not computed instead of
  // dividing by a zero mean.
  const Case cases[] = {
      {"mean 255", kOd, {1, 20, 20, 5}, float_bits(0.0f)},
      {"mean 25.5", kOd, {2, 50.5f, 50, 0.5f}, float_bits(1.0f)},
      {"grayscale mode", kGrayscale, {3, 50.5f, 50, 0.5f}, kNotComputedBits},
      {"grayscale mode, mean 255", kGrayscale, {4, 20, 20, 5}, kNotComputedBits},
      {"no pixels", kOd, {5, -50, -50, 5}, kNotComputedBits},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quantify_one(image, c.roi, Settings{c.mode, kAnnular, 0, 5}, kDarkOnLight).od_bits, c.od_bits)
        << c.what;
  }
}

// The flag is set when the saturated share is at least the warning percent. Equality counts, as
// the case with exactly 5 % shows.
TEST(EngineQuantification, SaturationWarningAtOrAboveTheThreshold) {
  // Pixels set to 255 in scan order within the ROI's disc of `count` pixels.
  struct Case {
    const char* what;
    Roi roi;
    int saturated_pixels;
    float warn_percent;
    float saturated_percent;
    uint8_t saturated;
  };
  // The ROIs cover discs of 401 and 80 pixels. A threshold of 0 flags even an ROI with no
  // saturated pixel, because 0 ≥ 0.
  const Case cases[] = {
      {"20 of 401: 4.99 %", {1, 50, 50, 11.2f}, 20, 5, 2000.0f / 401.0f, 0},
      {"21 of 401", {1, 50, 50, 11.2f}, 21, 5, 2100.0f / 401.0f, 1},
      {"4 of 80: exactly 5 %", {1, 50.5f, 50.5f, 5}, 4, 5, 5.0f, 1},
      {"3 of 80", {1, 50.5f, 50.5f, 5}, 3, 5, 3.75f, 0},
      {"threshold 0 flags an unsaturated ROI", {1, 50.5f, 50.5f, 5}, 0, 0, 0.0f, 1},
  };
  for (const Case& c : cases) {
    Image image(100, 100, 100);
    int painted = 0;
    // Pixels are painted in scan order and only inside the ROI's disc, using the same float
    // distance rule, so the count of saturated pixels inside the ROI is exact.
    for (uint32_t y = 0; y < image.height && painted < c.saturated_pixels; ++y) {
      for (uint32_t x = 0; x < image.width && painted < c.saturated_pixels; ++x) {
        const float dx = static_cast<float>(x) - c.roi.cx, dy = static_cast<float>(y) - c.roi.cy;
        if (dy * dy + dx * dx <= c.roi.radius * c.roi.radius) {
          image.at(x, y) = 255;
          ++painted;
        }
      }
    }
    const Result r = quantify_one(image, c.roi, Settings{kGrayscale, kAnnular, 0, c.warn_percent}, kDarkOnLight);
    EXPECT_EQ(r.saturated_percent, c.saturated_percent) << c.what;
    EXPECT_EQ(r.saturated, c.saturated) << c.what;
  }
}

// The first disc has the same level as the membrane. The other two are darker by 30 and 60.
TEST(EngineQuantification, RelativeSignalAgainstTheStrongestRoi) {
  Image image(200, 100, 200);
  image.paint_disc(30, 50, 10, 200);
  image.paint_disc(90, 50, 10, 170);
  image.paint_disc(150, 50, 10, 140);
  const std::vector<Result> results =
      quantify(image, {{1, 30, 50, 10}, {2, 90, 50, 10}, {3, 150, 50, 10}}, Settings{}, kDarkOnLight);
  ASSERT_EQ(results.size(), 3u);
  const float corrected[] = {0, 30, 60};
  // The relative signal is each correction as a percentage of the largest: 30 / 60 = 50 % and 60 /
  // 60 = 100 %.
  const float relative[] = {0, 50, 100};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(results[k].id, k + 1);
    EXPECT_EQ(results[k].corrected, corrected[k]);
    EXPECT_EQ(results[k].relative_percent, relative[k]);
  }
}

// The ROIs overlap and the dark dot lies only under the first. The second ROI mixes dot and
// membrane pixels, so its mean falls strictly between 100 and 200, which shows that shared pixels
// count for both ROIs.
TEST(EngineQuantification, OverlappingRoisBothCountSharedPixels) {
  Image image(100, 100, 200);
  image.paint_disc(40, 50, 8, 100);
  const std::vector<Result> results = quantify(image, {{1, 40, 50, 8}, {2, 44, 50, 8}}, Settings{}, kDarkOnLight);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].mean, 100.0f);
  EXPECT_GT(results[1].mean, 100.0f);
  EXPECT_LT(results[1].mean, 200.0f);
  // The neighbouring dot covers less than half of each ring: both backgrounds stay at the membrane's level.
  EXPECT_EQ(results[0].background, 200.0f);
  EXPECT_EQ(results[1].background, 200.0f);
}

// The literal definition of a disc's pixels: every pixel of the scan window, tested one by one.
template <typename Visit>
void literal_disc(uint32_t width, uint32_t height, float cx, float cy, float radius, Visit visit) {
  // The lower bound of the window is truncated and clamped at 0, so a NaN or negative bound starts
  // the scan at 0.
  const auto first = [](float bound) -> int64_t { return bound > 0 ? static_cast<int64_t>(bound) : 0; };
  const auto last = [](float bound, uint32_t limit) -> int64_t {
    // A NaN upper bound scans up to the last row or column. The NaN distances then reject every
    // pixel, so the result is no pixels rather than an unbounded loop.
    if (std::isnan(bound)) return limit;
    return bound > 0 ? std::min<int64_t>(static_cast<int64_t>(bound), limit) : 0;
  };
  // The upper bound is c + r + 0.999, truncated and clamped to the image, so a fractional edge
  // still reaches the last pixel that can be within the radius.
  for (int64_t y = first(cy - radius); y <= last(cy + radius + 0.999f, height - 1); ++y) {
    for (int64_t x = first(cx - radius); x <= last(cx + radius + 0.999f, width - 1); ++x) {
      const float dy = static_cast<float>(y) - cy, dx = static_cast<float>(x) - cx;
      visit(x, y, dy * dy + dx * dx);
    }
  }
}

// Compares the engine against `literal_disc` on 300 random ROIs, with a fixed seed so the run is
// reproducible. Centres range from −30 to 120 on a 97 × 83 raster, so many ROIs are clipped or lie
// wholly outside.
TEST(EngineQuantification, AgreesWithAPixelByPixelScanOnRandomRois) {
  std::mt19937 random(20240611);
  Image image(97, 83, 0);
  for (uint8_t& level : image.levels) level = static_cast<uint8_t>(random() % 256);
  std::vector<Roi> rois;
  std::uniform_real_distribution<float> centre(-30.0f, 120.0f);
  std::uniform_real_distribution<float> radius(0.0f, 35.0f);
  for (uint32_t id = 1; id <= 300; ++id) {
    Roi roi{id, centre(random), centre(random), radius(random)};
    // Every fifth ROI has an integer centre and radius, which puts pixels exactly on the boundary.
    // Every seventh ROI has a half-pixel column. Every eleventh has a tiny negative radius.
    if (id % 5 == 0) roi = Roi{id, std::round(roi.cx), std::round(roi.cy), std::round(roi.radius)};
    if (id % 7 == 0) roi.cx = std::round(roi.cx) + 0.5f;
    if (id % 11 == 0) roi.radius = -0.0004f;
    rois.push_back(roi);
  }
  rois.push_back({301, 10, 10, -0.0004f});  // a negative radius keeps its in-window centre pixel
  // With radius −0.6 the window is still the single pixel (10, 10), and its squared distance 0 is
  // within 0.36.
  rois.push_back({302, 10, 10, -0.6f});

  constexpr uint32_t kBallRadius = 9;
  std::vector<float> background;
  {
    engine::Scratch scratch;
    const float* values = engine::rolling_ball_background(scratch, image.levels.data(), image.width, image.height,
                                                          kBallRadius, true);
    background.assign(values, values + image.levels.size());
  }
  const std::vector<Result> annular = quantify(image, rois, Settings{}, kDarkOnLight);
  // The same ball radius in the settings makes the engine's rolling-ball background match the
  // reference map computed above.
  const std::vector<Result> rolling = quantify(image, rois, Settings{kGrayscale, kRollingBall, kBallRadius, 5}, kDarkOnLight);
  ASSERT_EQ(annular.size(), rois.size());
  ASSERT_EQ(rolling.size(), rois.size());

  for (size_t k = 0; k < rois.size(); ++k) {
    const Roi& roi = rois[k];
    SCOPED_TRACE(testing::Message() << "ROI (" << roi.cx << ", " << roi.cy << ") radius " << roi.radius);
    uint64_t count = 0, sum = 0;
    float background_sum = 0.0f;
    // Sums integer levels and per-pixel background in scan order, the order the engine is expected
    // to use. The rolling-ball check below compares bits, so the float summation order matters.
    literal_disc(image.width, image.height, roi.cx, roi.cy, roi.radius, [&](int64_t x, int64_t y, float d2) {
      if (d2 > roi.radius * roi.radius) return;
      ++count;
      sum += image.at(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
      background_sum += background[static_cast<size_t>(y) * image.width + static_cast<size_t>(x)];
    });
    std::vector<uint8_t> ring;
    // The ring runs from the radius out to twice the radius. For a negative radius, `outer` is
    // also negative, and the squared comparisons still apply.
    const float outer = roi.radius + roi.radius;
    literal_disc(image.width, image.height, roi.cx, roi.cy, outer, [&](int64_t x, int64_t y, float d2) {
      if (roi.radius * roi.radius < d2 && d2 <= outer * outer) {
        ring.push_back(image.at(static_cast<uint32_t>(x), static_cast<uint32_t>(y)));
      }
    });
    float median = 0.0f;
    if (!ring.empty()) {
      std::sort(ring.begin(), ring.end());
      // Trimmed median: 30 % of the values (rounded down) are dropped from each end. The median of
      // the rest is its middle value, or the mean of its two middle values when an even number
      // remain.
      const size_t m = ring.size(), lo = 30 * m / 100, kept = m - 2 * lo, middle = lo + kept / 2;
      median = kept % 2 == 1 ? ring[middle] : static_cast<float>(ring[middle - 1] + ring[middle]) * 0.5f;
    }
    EXPECT_EQ(annular[k].raw_integrated_density, static_cast<float>(sum));
    // The engine forms integrated density as mean × count in float. Computing it the same way, and
    // not as the integer sum, gives an identical rounding.
    EXPECT_EQ(annular[k].integrated_density, count == 0 ? 0.0f
                                                        : static_cast<float>(sum) / static_cast<float>(count) *
                                                              static_cast<float>(count));
    EXPECT_EQ(annular[k].background, median);
    // The comparison is of bit patterns, so a 0.0 versus −0.0 difference or any rounding
    // difference fails. With no pixels, the expected value is exactly 0.
    EXPECT_EQ(float_bits(rolling[k].background),
              float_bits(count == 0 ? 0.0f : background_sum / static_cast<float>(count)));
  }
}

// The raster is all 1s, so the raw integrated density is the pixel count. NaN centres or radii,
// infinite or far-off centres and negative radii cover nothing. A huge or infinite radius covers
// the whole 120 × 90 raster.
TEST(EngineQuantification, NonFiniteAndExtremeRoisStayWithinTheImage) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    Roi roi;
    float count;
  };
  const Case cases[] = {
      {"NaN centre column", {1, kNaN, 40, 10}, 0},
      {"NaN centre row", {2, 40, kNaN, 10}, 0},
      {"NaN radius", {3, 40, 40, kNaN}, 0},
      {"infinite centre", {4, kInfinity, 40, 10}, 0},
      {"minus infinite centre", {5, 40, -kInfinity, 10}, 0},
      {"negative radius", {6, 40, 40, -5}, 0},
      {"radius 10^9", {7, 40, 40, 1e9f}, 120.0f * 90.0f},
      {"radius -10^9", {8, 40, 40, -1e9f}, 0},
      {"infinite radius", {9, 40, 40, kInfinity}, 120.0f * 90.0f},
      {"centre 10^9 away", {10, 1e9f, 1e9f, 10}, 0},
  };
  const Image image(120, 90, 1);
  std::vector<Roi> rois;
  for (const Case& c : cases) rois.push_back(c.roi);
  for (const uint32_t method : {kAnnular, kRollingBall}) {
    const std::vector<Result> results = quantify(image, rois, Settings{kOd, method, 30, 5}, kDarkOnLight);
    ASSERT_EQ(results.size(), std::size(cases));
    for (size_t k = 0; k < results.size(); ++k) {
      EXPECT_EQ(results[k].id, cases[k].roi.id);
      EXPECT_EQ(results[k].raw_integrated_density, cases[k].count) << cases[k].what;
      // Under both background methods, none of these ROIs may produce a NaN background or
      // correction.
      EXPECT_FALSE(std::isnan(results[k].background)) << cases[k].what;
      EXPECT_FALSE(std::isnan(results[k].corrected)) << cases[k].what;
    }
  }
}

// A ball of radius 0 leaves each pixel as its own background, so the ROI's mean background equals
// its mean. The correction is then about 0 under either polarity, and the single pixel at 13 tests
// that no smoothing happens.
TEST(EngineQuantification, RollingBallWithRadiusZeroMatchesTheMean) {
  Image image(100, 100, 200);
  image.paint_disc(50, 50, 7, 90);
  image.at(55, 50) = 13;
  for (const uint32_t polarity : {kDarkOnLight, kLightOnDark}) {
    const Result r =
        quantify_one(image, {1, 50.25f, 49.5f, 9.5f}, Settings{kGrayscale, kRollingBall, 0, 5}, polarity);
    EXPECT_NEAR(r.background, r.mean, 1e-4f) << "polarity " << polarity;
    EXPECT_NEAR(r.corrected, 0.0f, 1e-4f) << "polarity " << polarity;
  }
}

// A large ball stays close to the membrane level of 200 across the dot of radius 5. A ball of
// radius 1 sinks further into the dot.
TEST(EngineQuantification, RollingBallFollowsTheMembraneAroundADarkDot) {
  Image image(150, 150, 200);
  image.paint_disc(75, 75, 5, 100);
  struct Case {
    uint32_t ball_radius;
    float background, tolerance;
  };
  for (const Case c : {Case{60, 199.96f, 0.01f}, Case{1, 197.4f, 0.05f}}) {
    const Result r =
        quantify_one(image, {1, 75, 75, 5}, Settings{kGrayscale, kRollingBall, c.ball_radius, 5}, kDarkOnLight);
    EXPECT_NEAR(r.background, c.background, c.tolerance) << "R " << c.ball_radius;
    // The dot's mean is exactly 100, so under dark-on-light the correction is background − 100.
    EXPECT_EQ(r.corrected, r.background - 100.0f) << "R " << c.ball_radius;
  }
}

// A raster of width 0 and height 7 has zero pixels, so a raster length of 0 is accepted. The
// single ROI is still reported, with a raw density of 0, a background of 0 and OD not computed.
TEST(EngineQuantification, EmptyRasterMeasuresNothing) {
  Block gray = stage({});
  Block list = stage(roi_list({{1, 0, 0, 5}}));
  Block record = stage(settings_record(Settings{kOd, kRollingBall, 10, 5}));
  Block out = output_block(kOneResult);
  ASSERT_EQ(fh_op_q(gray.offset(), 0, 0, 7, list.offset(), kOneRoi, record.offset(), kSettingsBytes, kDarkOnLight,
                    out.offset(), kOneResult),
            kOneResult);
  const std::vector<Result> results = decode(out.bytes());
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].raw_integrated_density, 0.0f);
  EXPECT_EQ(results[0].background, 0.0f);
  EXPECT_EQ(results[0].od_bits, kNotComputedBits);
}

// Holds every argument of `fh_op_q` except polarity, which is fixed to dark-on-light. A test
// copies a base call and changes one field.
struct Call {
  uint32_t gray, gray_length, width, height, rois, rois_length, settings, settings_length, out, capacity;
  uint32_t operator()() const {
    return fh_op_q(gray, gray_length, width, height, rois, rois_length, settings, settings_length, kDarkOnLight,
                   out, capacity);
  }
};

TEST(EngineQuantification, LengthsAndCapacity) {
  const Image image(30, 20, 200);
  Block gray = stage(image.levels);
  Block one_roi = stage(roi_list({{9, 15, 10, 3}}));
  Block no_roi = stage(roi_list({}));
  std::vector<uint8_t> long_settings = settings_record(Settings{});
  // The settings block is twice the record's length, with filler after the real fields. The engine
  // accepts the longer length.
  long_settings.resize(2 * kSettingsBytes, 0xEE);
  Block settings = stage(long_settings);
  // Four spare bytes past the record let the tests detect writes beyond the returned length.
  Block out = output_block(kOneResult + 4);
  const Call base{gray.offset(),     600, 30, 20, one_roi.offset(), kOneRoi, settings.offset(), kSettingsBytes,
                  out.offset(), kOneResult};

  Call call = base;
  call.rois = no_roi.offset();
  call.rois_length = kNoRoi;
  EXPECT_EQ(call(), kNoRoi) << "empty ROI list";
  EXPECT_EQ(read_u32(out.data() + fh::list::kCount), 0u);
  // An empty list writes only its header, and the next byte keeps its canary.
  EXPECT_EQ(out.data()[kNoRoi], engine_test::kCanary);

  call = base;
  call.settings_length = 2 * kSettingsBytes;
  // The decoded id of 9 shows the record was measured from the staged ROI despite the extra
  // settings bytes.
  EXPECT_EQ(call(), kOneResult) << "a longer settings record is accepted";
  EXPECT_EQ(decode(std::vector<uint8_t>(out.data(), out.data() + kOneResult))[0].id, 9u);

  call = base;
  call.capacity = kOneResult;
  EXPECT_EQ(call(), kOneResult) << "capacity exactly 4 + 56n";
}

// Every case changes one argument of a valid call. Each must return 0 and leave the output block
// untouched. The final check confirms that the base call itself succeeds, so each failure comes
// from its single change.
TEST(EngineQuantification, InvalidArgumentsWriteNothing) {
  const Image image(30, 20, 200);
  Block gray = stage(image.levels);
  Block rois = stage(roi_list({{1, 15, 10, 3}}));
  std::vector<uint8_t> two_counted = roi_list({{1, 15, 10, 3}});
  // The list is sized for one record but its count claims two.
  two_counted[fh::list::kCount] = 2;
  Block miscounted = stage(two_counted);
  // Three bytes cannot hold the list's count.
  Block short_list = stage({0, 0, 0});
  Block settings = stage(settings_record(Settings{}));
  Block out = output_block(kOneResult + 4);
  // Offsets near the end of engine memory make the input or output regions run past it.
  const uint32_t end_of_memory = static_cast<uint32_t>(engine::memory_size());
  const Call base{gray.offset(),     600, 30, 20, rois.offset(), kOneRoi, settings.offset(), kSettingsBytes,
                  out.offset(), kOneResult};

  struct Case {
    const char* what;
    Call call;
  };
  std::vector<Case> cases;
  const auto with = [&](const char* what, auto change) {
    Call call = base;
    change(call);
    cases.push_back({what, call});
  };
  // An offset of 0 is treated as no buffer.
  with("no raster", [](Call& c) { c.gray = 0; });
  with("no ROI list", [](Call& c) { c.rois = 0; });
  with("no settings", [](Call& c) { c.settings = 0; });
  with("no output", [](Call& c) { c.out = 0; });
  with("raster one byte short", [](Call& c) { c.gray_length = 599; });
  with("raster one byte long", [](Call& c) { c.gray_length = 601; });
  // 65536 × 65536 wraps to 0 in 32 bits, which would match a raster length of 0 if the product
  // were not checked.
  with("size product wraps", [](Call& c) {
    c.width = 65536;
    c.height = 65536;
    c.gray_length = 0;
  });
  with("ROI length 20 with a count of 2", [&](Call& c) { c.rois = miscounted.offset(); });
  with("ROI length below 4", [&](Call& c) {
    c.rois = short_list.offset();
    c.rois_length = kNoRoi - 1;
  });
  with("ROI length 36 with a count of 1", [](Call& c) { c.rois_length = list_length(2, circle::kBytes); });
  with("settings length 15", [](Call& c) { c.settings_length = kSettingsBytes - 1; });
  // The capacity must hold the full output list. One byte short is rejected rather than truncated.
  with("capacity 4 + 56n - 1", [](Call& c) { c.capacity = kOneResult - 1; });
  with("capacity 0", [](Call& c) { c.capacity = 0; });
  with("raster past the end of memory", [&](Call& c) { c.gray = end_of_memory - 100; });
  with("ROI list past the end of memory", [&](Call& c) { c.rois = end_of_memory - 8; });
  with("settings past the end of memory", [&](Call& c) { c.settings = end_of_memory - 8; });
  with("output past the end of memory", [&](Call& c) {
    c.out = end_of_memory - 32;
    c.capacity = kOneResult;
  });
  // `untouched()` is checked after every case, so a rejected call cannot leave partial output
  // behind for the next.
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), 0u) << c.what;
    EXPECT_TRUE(out.untouched()) << c.what;
  }
  EXPECT_EQ(base(), kOneResult) << "the unchanged call is valid";
}

}  // namespace
