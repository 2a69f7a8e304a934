// Every kind of file the desktop program accepts decodes to the levels it holds, at its own depth;
// damaged and foreign files are refused.
#include "image_decoding.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include "input_error.h"
#include "test_files.h"

namespace {

using cli::DecodedImage;
using cli_test::png_file;
using cli_test::tiff_file;
using cli_test::TiffShape;

constexpr uint32_t kWidth = 37, kHeight = 21;  // not a multiple of strips or tiles

// A level of `bits` for each pixel and channel, different everywhere.
uint32_t level(uint32_t x, uint32_t y, uint32_t channel, int bits) {
  const uint32_t top = (1u << bits) - 1;
  // The large multipliers make neighbouring pixels and channels differ, and the remainder keeps
  // each level within 0 … top.
  return (x * 7919 + y * 104729 + channel * 15485863) % (top + 1);
}

// The RGB levels a decoder must give for pixel (x, y) of a file whose samples are `level`.
std::array<uint32_t, 3> expected_rgb(uint32_t x, uint32_t y, int bits, bool grey, bool inverted) {
  std::array<uint32_t, 3> rgb;
  for (uint32_t c = 0; c < 3; ++c) {
    // A grey file carries one sample, so all three channels expect channel 0's level.
    uint32_t value = level(x, y, grey ? 0 : c, bits);
    // A white-is-zero file shows level v as top − v.
    if (inverted) value = (1u << bits) - 1 - value;
    // For example, a 2-bit level of 2 becomes 2 × 255 / 3 = 170.
    if (bits < 8) value = value * 255 / ((1u << bits) - 1);  // low depths spread to 8 bits
    rgb[c] = value;
  }
  return rgb;
}

void expect_pixels(const DecodedImage& image, int bits, bool grey, bool inverted) {
  // Only 16-bit files keep their depth; 1-, 2-, 4- and 8-bit files all decode to 8.
  const int depth = bits == 16 ? 16 : 8;
  ASSERT_EQ(image.width, kWidth);
  ASSERT_EQ(image.height, kHeight);
  ASSERT_EQ(image.depth, depth);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const auto rgb = expected_rgb(x, y, bits, grey, inverted);
      const std::size_t pixel = std::size_t{y} * kWidth + x;
      for (int c = 0; c < 3; ++c) {
        // 16-bit images are read from rgb16 at three values per pixel, and 8-bit ones from rgba8
        // at four; alpha is never compared.
        const uint32_t got = depth == 16 ? image.rgb16[pixel * 3 + c] : image.rgba8[pixel * 4 + c];
        ASSERT_EQ(got, rgb[c]) << "pixel " << x << ", " << y << " channel " << c;
      }
    }
  }
}

struct PngCase {
  const char* name;
  int bits, colour_type;
};

TEST(ImageDecoding, PngOfEveryDepthAndColourType) {
  // PNG colour types: 0 grey, 2 RGB, 4 grey with alpha, 6 RGBA. Depths below 8 are used only with
  // grey.
  const PngCase cases[] = {{"grey 1-bit", 1, 0}, {"grey 2-bit", 2, 0},  {"grey 4-bit", 4, 0},  {"grey 8-bit", 8, 0},
                           {"grey 16-bit", 16, 0}, {"RGB 8-bit", 8, 2}, {"RGB 16-bit", 16, 2}, {"grey+alpha 8-bit", 8, 4},
                           {"grey+alpha 16-bit", 16, 4}, {"RGBA 8-bit", 8, 6}, {"RGBA 16-bit", 16, 6}};
  for (const PngCase& png : cases) {
    SCOPED_TRACE(png.name);
    const auto bytes = png_file(kWidth, kHeight, png.bits, png.colour_type,
                                [&](uint32_t x, uint32_t y, uint32_t c) { return level(x, y, c, png.bits); });
    expect_pixels(cli::decode_image(bytes), png.bits, png.colour_type == 0 || png.colour_type == 4, false);
  }
}

struct TiffCase {
  const char* name;
  TiffShape shape;
};

TEST(ImageDecoding, TiffOfEightAndSixteenBitsGreyAndRgb) {
  // Each shape gives the bits, the channel count, white-is-zero, tiles and the compression.
  const TiffCase cases[] = {
      {"grey 8-bit strips", {8, 1, false, false, COMPRESSION_NONE}},
      {"grey 8-bit, white is zero", {8, 1, true, false, COMPRESSION_PACKBITS}},
      {"grey 16-bit Deflate", {16, 1, false, false, COMPRESSION_ADOBE_DEFLATE}},
      {"grey 16-bit tiles LZW", {16, 1, false, true, COMPRESSION_LZW}},
      {"grey 16-bit, white is zero", {16, 1, true, false, COMPRESSION_NONE}},
      {"RGB 8-bit tiles", {8, 3, false, true, COMPRESSION_NONE}},
      {"RGB 16-bit LZW", {16, 3, false, false, COMPRESSION_LZW}},
      {"RGBA 16-bit PackBits tiles", {16, 4, false, true, COMPRESSION_PACKBITS}},
  };
  for (const TiffCase& tiff : cases) {
    SCOPED_TRACE(tiff.name);
    const auto bytes = tiff_file(kWidth, kHeight, tiff.shape,
                                 [&](uint32_t x, uint32_t y, uint32_t c) { return level(x, y, c, tiff.shape.bits); });
    expect_pixels(cli::decode_image(bytes), tiff.shape.bits, tiff.shape.channels == 1, tiff.shape.min_is_white);
  }
}

TEST(ImageDecoding, RefusesDamagedAndForeignFiles) {
  const auto grey = [](uint32_t x, uint32_t y, uint32_t) { return (x + y) % 256; };
  auto png = png_file(kWidth, kHeight, 8, 0, grey);
  // 12 bytes is a whole IEND chunk: length, type and CRC, with no data.
  png.resize(png.size() - 12);  // the end chunk cut off
  auto jpeg = cli_test::jpeg_file(64, 48, grey);
  jpeg.resize(jpeg.size() / 2);
  const TiffShape shape{16, 1, false, false, COMPRESSION_NONE};
  auto tiff = tiff_file(kWidth, kHeight, shape, grey);
  tiff.resize(200);
  std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  // Each must end in InputError rather than another exception or a partial image.
  for (const auto* bytes : {&png, &jpeg, &tiff, &text}) EXPECT_THROW(cli::decode_image(*bytes), cli::InputError);
}

// Where a corner of the stored picture is seen once the photo's orientation is applied.
enum class Corner { top_left, top_right, bottom_right, bottom_left };

TEST(ImageDecoding, JpegIsTurnedAsItsExifOrientationSays) {
  constexpr uint32_t kStoredWidth = 96, kStoredHeight = 64, kBlock = 16;
  // A dark block in the stored top-left corner and a mid-grey one in the top-right, on a light ground.
  const auto picture = [&](uint32_t x, uint32_t y, uint32_t) -> uint32_t {
    // Below the top 16 rows is ground (230); in the top band the left block is 20 and the right
    // block 120.
    if (y >= kBlock) return 230;
    return x < kBlock ? 20 : x >= kStoredWidth - kBlock ? 120 : 230;
  };
  const auto jpeg = cli_test::jpeg_file(kStoredWidth, kStoredHeight, picture);
  struct Case {
    uint16_t orientation;
    Corner dark, mid;  // where the stored top-left and top-right corners are seen
  };
  // For 6, a quarter turn clockwise, the stored top-left block is seen top-right and the stored
  // top-right block bottom-right. The values 0 and 9 fall outside 1 … 8 and leave the picture as
  // stored.
  const Case cases[] = {
      {1, Corner::top_left, Corner::top_right},     {2, Corner::top_right, Corner::top_left},
      {3, Corner::bottom_right, Corner::bottom_left}, {4, Corner::bottom_left, Corner::bottom_right},
      {5, Corner::top_left, Corner::bottom_left},   {6, Corner::top_right, Corner::bottom_right},
      {7, Corner::bottom_right, Corner::top_right}, {8, Corner::bottom_left, Corner::top_left},
      {0, Corner::top_left, Corner::top_right},     {9, Corner::top_left, Corner::top_right},  // no orientation: as stored
  };
  // Both Exif byte orders must give the same turn.
  for (const bool big_endian : {false, true}) {
    for (const Case& turn : cases) {
      SCOPED_TRACE(testing::Message() << "orientation " << turn.orientation << (big_endian ? " (MM)" : " (II)"));
      const DecodedImage image = cli::decode_image(cli_test::with_exif_orientation(jpeg, turn.orientation, big_endian));
      const bool swapped = turn.orientation >= 5 && turn.orientation <= 8;
      ASSERT_EQ(image.width, swapped ? kStoredHeight : kStoredWidth);
      ASSERT_EQ(image.height, swapped ? kStoredWidth : kStoredHeight);
      // The red level at the middle of the block in each corner.
      const auto corner_level = [&](Corner corner) {
        const bool right = corner == Corner::top_right || corner == Corner::bottom_right;
        const bool bottom = corner == Corner::bottom_left || corner == Corner::bottom_right;
        // Samples the middle of a 16-pixel corner block, 8 pixels in from each edge.
        const uint32_t x = right ? image.width - kBlock / 2 : kBlock / 2;
        const uint32_t y = bottom ? image.height - kBlock / 2 : kBlock / 2;
        return static_cast<int>(image.rgba8[(std::size_t{y} * image.width + x) * 4]);
      };
      for (const Corner corner : {Corner::top_left, Corner::top_right, Corner::bottom_right, Corner::bottom_left}) {
        const int expected = corner == turn.dark ? 20 : corner == turn.mid ? 120 : 230;
        // The tolerance of 12 allows for JPEG's lossy coding.
        EXPECT_NEAR(corner_level(corner), expected, 12) << "corner " << static_cast<int>(corner);
      }
    }
  }
}

TEST(ImageDecoding, TiffStoredTurnedOrMirroredIsRefusedAsTheDesktopProgramRefusesIt) {
  const auto grey = [](uint32_t x, uint32_t y, uint32_t) { return (x + y) % 256; };
  TiffShape shape{8, 1, false, false, COMPRESSION_NONE};
  // ORIENTATION_BOTRIGHT is TIFF orientation 3, which the error message must name.
  shape.orientation = ORIENTATION_BOTRIGHT;
  try {
    cli::decode_image(tiff_file(kWidth, kHeight, shape, grey));
    FAIL() << "a TIFF stored upside down was accepted";
  } catch (const cli::InputError& error) {
    EXPECT_NE(std::string(error.what()).find("orientation 3"), std::string::npos) << error.what();
  }
}

TEST(ImageDecoding, TiffOfOtherSampleKindsIsRefusedWithItsReason) {
  // Levels 0 and 1 fit at any depth.
  const auto grey = [](uint32_t x, uint32_t y, uint32_t) { return (x + y) % 2; };
  const TiffShape shape{8, 1, false, false, COMPRESSION_NONE};
  auto bytes = tiff_file(kWidth, kHeight, shape, grey);
  // The bits-per-sample entry rewritten to 4 bits: a depth the desktop program does not take.
  bool rewritten = false;
  // Looks for the little-endian IFD entry of tag 258 (BitsPerSample) with type 3 (SHORT). An entry
  // is tag 2 bytes, type 2, count 4 and value 4, so the inline value 8 sits at offset + 8.
  for (std::size_t offset = 8; offset + 12 <= bytes.size() && !rewritten; offset += 2) {
    if (bytes[offset] == 0x02 && bytes[offset + 1] == 0x01 && bytes[offset + 2] == 3 && bytes[offset + 8] == 8) {
      bytes[offset + 8] = 4;
      rewritten = true;
    }
  }
  // Without the rewrite the test would prove nothing.
  ASSERT_TRUE(rewritten);
  try {
    cli::decode_image(bytes);
    FAIL() << "a 4-bit TIFF was accepted";
  } catch (const cli::InputError& error) {
    // The message must name the refused depth.
    EXPECT_NE(std::string(error.what()).find("4 bits"), std::string::npos) << error.what();
  }
}

}  // namespace
