// The page's rules between a decoded picture and the quantification call.
#include "page_rules.h"

#include <gtest/gtest.h>

#include "engine_calls.h"

namespace {

using cli::Roi;

TEST(PageRules, GreyConversionRoundsThePagesDoublePrecisionLuma) {
  const struct {
    uint8_t r, g, b, grey;
  } cases[] = {{0, 36, 12, 22}, {0, 204, 68, 127}, {77, 77, 77, 77}, {255, 255, 255, 255}, {0, 0, 0, 0}, {10, 200, 30, 124}};
  // Each case is one pixel; the fourth sample, 17, must not change the expected grey, and equal
  // channels such as 77, 77, 77 must give that level back.
  for (const auto& [r, g, b, grey] : cases) {
    cli::DecodedImage image{1, 1, 8, {r, g, b, 17}, {}};
    EXPECT_EQ(cli::page_grey_raster(image).levels.at(0), grey) << int{r} << "," << int{g} << "," << int{b};
  }
}

TEST(PageRules, SixteenBitGreyKeepsFullDepth) {
  cli::DecodedImage image{3, 1, 16, {}, {65535, 65535, 65535, 1000, 1000, 1000, 0, 65535, 0}};
  // A 16-bit grey raster takes two bytes per pixel, low byte first, which the lambda below joins
  // into one level.
  const cli::GreyRaster raster = cli::grey_raster_16(image);
  ASSERT_EQ(raster.levels.size(), 6u);
  const auto at = [&](int pixel) { return raster.levels[pixel * 2] | raster.levels[pixel * 2 + 1] << 8; };
  EXPECT_EQ(at(0), 65535);
  EXPECT_EQ(at(1), 1000);
  EXPECT_EQ(at(2), 38469);  // 0.587 × 65535 rounded
}

TEST(PageRules, FittedSizes) {
  const struct {
    uint32_t width, height, fitted_width, fitted_height;
  } cases[] = {{4096, 3000, 4096, 3000}, {4097, 100, 4096, 100}, {8192, 3000, 4096, 1500}, {5000, 5000, 4096, 4096}, {100, 9000, 46, 4096}};
  for (const auto& c : cases) {
    // Both sides shrink by one factor: 8192 × 3000 becomes 4096 × 1500, and 100 × 9000 becomes 46
    // × 4096 since 100 · 4096 / 9000 ≈ 45.5 rounds to 46.
    const auto size = cli::fitted_size(c.width, c.height, cli::kMaxImageSide);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, c.fitted_width) << c.width << " × " << c.height;
    EXPECT_EQ(size->height, c.fitted_height) << c.width << " × " << c.height;
  }
  EXPECT_FALSE(cli::fitted_size(100000, 1, cli::kMaxImageSide).has_value());  // a side rounds to 0
}

TEST(PageRules, FittingResamplesAtTheImagesDepth) {
  cli::DecodedImage wide{8192, 2, 16, {}, std::vector<uint16_t>(8192 * 2 * 3, 40000)};
  // A uniform 16-bit level of 40000 must survive halving both ways without dropping to 8 bits.
  const cli::DecodedImage fitted = cli::resampled(wide, {4096, 1});
  EXPECT_EQ(fitted.rgb16, std::vector<uint16_t>(4096 * 3, 40000));
}

TEST(PageRules, CropRegionRoundsHalfUpAndStaysInsideTheImage) {
  // x 10.5 rounds up to 11, y −3 is clamped to 0 and the height 500 is cut to the image's 80; a
  // region starting at 120, past the 100-pixel width, has no width left.
  const auto region = cli::crop_region({10.5, -3, 50.4, 500}, 100, 80);
  EXPECT_EQ(region.x, 11);
  EXPECT_EQ(region.y, 0);
  EXPECT_EQ(region.width, 50);
  EXPECT_EQ(region.height, 80);
  EXPECT_LE(cli::crop_region({120, 0, 20, 20}, 100, 80).width, 0);
}

TEST(PageRules, RotatedSizesCarryTheSineOfQuarterTurns) {
  const struct {
    uint32_t width, height;
    double turn;
    uint32_t turned_width, turned_height;
  } cases[] = {{480, 220, 180, 480, 221}, {3, 2, 90, 2, 3}, {3, 2, 180, 4, 3}, {100, 100, 45, 142, 142}};
  // A half turn can add a pixel, as 3 × 2 becomes 4 × 3, and 45° on 100 × 100 gives 142, about
  // 100·√2 rounded up.
  for (const auto& c : cases) {
    const cli::Size size = cli::rotated_size(c.width, c.height, c.turn);
    EXPECT_EQ(size.width, c.turned_width) << c.turn;
    EXPECT_EQ(size.height, c.turned_height) << c.turn;
  }
  EXPECT_EQ(cli::normalised_to_360(-90), 270);
  EXPECT_EQ(cli::normalised_to_360(720.5), 0.5);
}

TEST(PageRules, SixteenBitPicturesTurnClockwiseAtFullDepth) {
  // Levels 1000 … 6000 row by row; turned a quarter clockwise, the left column becomes the top row.
  cli::DecodedImage picture{3, 2, 16, {}, {}};
  // Each level fills all three channels of one pixel, so the rows are 1000 2000 3000 and 4000 5000
  // 6000.
  for (uint16_t level = 1000; level <= 6000; level += 1000) picture.rgb16.insert(picture.rgb16.end(), 3, level);
  const cli::DecodedImage turned = cli::rotated(picture, 90);
  ASSERT_EQ(turned.width, 2u);
  ASSERT_EQ(turned.height, 3u);
  std::vector<uint16_t> red;
  for (std::size_t pixel = 0; pixel < 6; ++pixel) red.push_back(turned.rgb16[pixel * 3]);
  // The turned rows read 4000 1000, 5000 2000, 6000 3000: each top-row pixel comes from the bottom
  // of the old left column upward.
  EXPECT_EQ(red, (std::vector<uint16_t>{4000, 1000, 5000, 2000, 6000, 3000}));
  // A half turn needs a surface one pixel larger each way: its new pixels are white.
  const cli::DecodedImage half = cli::rotated(picture, 180);
  ASSERT_EQ(half.rgb16.size(), 4u * 3 * 3);
  // Pixel (3, 2) of the 4 × 3 surface, index 2·4 + 3, is one of the added ones.
  EXPECT_EQ(half.rgb16[(2 * 4 + 3) * 3], 65535);
}

TEST(PageRules, AutomaticRollingBallRadius) {
  const auto with_largest = [](double radius) { return std::vector<Roi>{Roi{1, 0, 0, 1}, Roi{2, 0, 0, radius}}; };
  // The expectations match three times the largest radius, rounded and held between 5 and 200, or
  // three times the default 20 with no ROIs: 33.4 gives 100, 70 gives 200 rather than 210, 1.2
  // gives 5.
  EXPECT_EQ(cli::automatic_rolling_ball_radius(with_largest(33.4), 20), 100u);
  EXPECT_EQ(cli::automatic_rolling_ball_radius(with_largest(70), 20), 200u);
  EXPECT_EQ(cli::automatic_rolling_ball_radius(with_largest(1.2), 20), 5u);
  EXPECT_EQ(cli::automatic_rolling_ball_radius(with_largest(20.5), 20), 62u);  // 61.5 rounds up
  EXPECT_EQ(cli::automatic_rolling_ball_radius({}, 20), 60u);
}

TEST(PageRules, DiscPixelCountsAsQuantificationCounts) {
  const struct {
    double cx, cy, radius;
    uint64_t pixels;
  } cases[] = {{50, 50, 10, 317}, {50, 50, 1, 5}, {50, 50, 0, 1}, {50.5, 50, 0, 0}, {0, 0, 10, 90}, {-30, 50, 10, 0}};
  // In a 200 × 100 image, radius 0 counts its centre only when the centre falls on a pixel, a disc
  // at the corner keeps only the part inside, and one wholly left of the image counts nothing.
  for (const auto& c : cases) EXPECT_EQ(cli::disc_pixel_count(Roi{1, c.cx, c.cy, c.radius}, 200, 100), c.pixels) << c.cx << " " << c.radius;
}

}  // namespace
