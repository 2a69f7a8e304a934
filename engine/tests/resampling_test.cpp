/*
 * Checks the engine's resampling and grey-conversion entry points against references computed
 * here. Each helper hands its input to stage, reserves an output block with output_block, calls an
 * fh_op_ entry point and checks the returned byte count before reading the block back. Resampling
 * must equal, byte for byte, an exact area average over a fine grid. 16-bit and 8-bit grey must
 * equal the double-precision luma 0.299 R + 0.587 G + 0.114 B rounded half up. Each operation also
 * has a table of bad arguments, and every one of them must return 0 and leave the output block
 * untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine_memory.h"

using engine_test::Block;
using engine_test::output_block;
using engine_test::stage;

namespace {

using Bytes = std::vector<uint8_t>;

// Interleaved raster: rows top to bottom, pixels left to right, then channels in order; each
// channel is one byte, or two bytes with the low byte first.
struct Picture {
  uint32_t width, height, channels, bytes_per_channel;
  Bytes bytes;

  // Example: width 4 with 2 channels of 2 bytes; pixel (1, 0) channel 1 starts at ((0·4 + 1)·2 +
  // 1)·2 = 6, and the byte at 7 is the high byte.
  uint32_t value(uint32_t x, uint32_t y, uint32_t c) const {
    // The index is widened to size_t before multiplying, so a large raster's offset is not
    // computed in 32 bits.
    const size_t at = ((size_t{y} * width + x) * channels + c) * bytes_per_channel;
    return bytes_per_channel == 1 ? bytes[at] : bytes[at] | bytes[at + 1] << 8;
  }
};

// Every byte is the low 8 bits of the next generator output, so a fixed seed gives the same
// picture on each run.
Picture random_picture(uint32_t width, uint32_t height, uint32_t channels, uint32_t bytes_per_channel,
                       std::mt19937& random) {
  Picture picture{width, height, channels, bytes_per_channel, Bytes(size_t{width} * height * channels * bytes_per_channel)};
  for (uint8_t& byte : picture.bytes) byte = static_cast<uint8_t>(random());
  return picture;
}

// The area average computed on a fine grid: every source pixel is spread over new_width × new_height
// cells, after which a target pixel is exactly a block of width × height cells; the mean of its cells
// rounded to nearest, halves upwards.
Bytes fine_grid_average(const Picture& source, uint32_t new_width, uint32_t new_height) {
  Bytes out;
  // Each target pixel covers exactly width × height fine cells, so this is the divisor for every
  // mean.
  const uint64_t cells = uint64_t{source.width} * source.height;
  for (uint32_t ty = 0; ty < new_height; ++ty) {
    for (uint32_t tx = 0; tx < new_width; ++tx) {
      for (uint32_t c = 0; c < source.channels; ++c) {
        uint64_t sum = 0;
        // Target row ty spans fine rows ty·height … (ty+1)·height − 1, and fine row fy belongs to
        // source row fy / new_height. Example, 8 × 6 to 4 × 3: target row 1 spans fine rows 6 …
        // 11, which are source rows 2, 2, 2, 3, 3, 3.
        for (uint64_t fy = uint64_t{ty} * source.height; fy < uint64_t{ty + 1} * source.height; ++fy) {
          for (uint64_t fx = uint64_t{tx} * source.width; fx < uint64_t{tx + 1} * source.width; ++fx) {
            // A source pixel that straddles two targets counts in each in proportion to the fine
            // cells they share. Example, 7 to 3 columns: target 0 takes fine columns 0 … 6, which
            // are source columns 0, 0, 0, 1, 1, 1, 2.
            sum += source.value(static_cast<uint32_t>(fx / new_width), static_cast<uint32_t>(fy / new_height), c);
          }
        }
        // Integer rounding to nearest with halves up. Example: a sum of 6 over 4 cells gives 1
        // with remainder 2, and 2·2 ≥ 4 adds 1, so 1.5 becomes 2. A mean never exceeds the largest
        // level, so it fits the channel's bytes.
        const uint64_t level = sum / cells + (2 * (sum % cells) >= cells ? 1 : 0);
        // Writes the level low byte first, the same layout Picture::value reads.
        for (uint32_t b = 0; b < source.bytes_per_channel; ++b) out.push_back(static_cast<uint8_t>(level >> (8 * b)));
      }
    }
  }
  return out;
}

// Runs the engine on the picture and returns its whole output block. The length is a 32-bit
// product, which these small test sizes keep in range.
Bytes engine_resample(const Picture& source, uint32_t new_width, uint32_t new_height) {
  Block in = stage(source.bytes);
  const uint32_t length = new_width * new_height * source.channels * source.bytes_per_channel;
  Block out = output_block(length);
  // The operation returns the number of bytes it wrote, which must be exactly the size of the
  // target layout.
  EXPECT_EQ(fh_op_resample(in.offset(), static_cast<uint32_t>(source.bytes.size()), source.width, source.height,
                           source.channels, source.bytes_per_channel, new_width, new_height, out.offset()),
            length);
  return out.bytes();
}

TEST(EngineResample, MatchesTheAreaAverageOnAFineGrid) {
  std::mt19937 random(4096);
  struct Case {
    uint32_t width, height, new_width, new_height;
  };
  // The cases cover exact halving, non-integer shrinking, identity at 9 × 9, enlarging (5 × 3 to 8
  // × 7 and 1 × 1 to 3 × 2), and targets one pixel wide or high. Each case runs with 1 to 4
  // channels of 1 or 2 bytes.
  const Case cases[] = {
      {8, 6, 4, 3},  {7, 5, 3, 2},   {13, 11, 5, 7}, {9, 9, 9, 9}, {5, 3, 8, 7},
      {1, 1, 3, 2},  {17, 2, 4, 1},  {3, 19, 1, 6},  {31, 29, 16, 15},
  };
  for (const Case& c : cases) {
    for (uint32_t channels = 1; channels <= 4; ++channels) {
      for (uint32_t bytes : {1u, 2u}) {
        const Picture source = random_picture(c.width, c.height, channels, bytes, random);
        // Full byte equality is required, so the engine must reproduce the exact rounding, not
        // just come close.
        EXPECT_EQ(engine_resample(source, c.new_width, c.new_height), fine_grid_average(source, c.new_width, c.new_height))
            << c.width << "x" << c.height << " to " << c.new_width << "x" << c.new_height << ", " << channels
            << " channels of " << bytes << " bytes";
      }
    }
  }
}

TEST(EngineResample, HalvingAveragesBlocksAndRoundsHalvesUp) {
  // One channel, 4 × 2 to 2 × 1: the mean 1.5 rounds up, 65534.75 to nearest.
  const Picture source{4, 2, 1, 2, {1, 0, 2, 0, 255, 255, 255, 255, 2, 0, 1, 0, 254, 255, 255, 255}};
  // The target is written low byte first: {2, 0} is 2 and {0xff, 0xff} is 65535.
  EXPECT_EQ(engine_resample(source, 2, 1), (Bytes{2, 0, 0xff, 0xff}));
  // The left block 1, 2, 2, 4 sums to 9, so 2.25 rounds down to 2; the right block sums to 12.
  const Picture quarter{4, 2, 1, 1, {1, 2, 3, 3, 2, 4, 3, 3}};
  EXPECT_EQ(engine_resample(quarter, 2, 1), (Bytes{2, 3}));  // 2.25 and 3
}

TEST(EngineResample, InvalidArgumentsWriteNothing) {
  Block in = stage(Bytes(4 * 3 * 2 * 2, 7));  // 4 × 3 pixels, 2 channels of 2 bytes
  Block out = output_block(64);
  struct Case {
    const char* what;
    uint32_t pixels, length, width, height, channels, bytes, new_width, new_height, out;
  };
  // These offsets belong to a valid input and a valid output, so each case below spoils one
  // argument.
  const uint32_t p = in.offset(), o = out.offset();
  // The end of engine memory lets a case place the output where the target cannot fit.
  const uint32_t end_of_memory = static_cast<uint32_t>(engine::memory_size());
  // Valid arguments would describe 48 bytes: 4 × 3 pixels of 2 channels of 2 bytes. "Length of
  // another layout" describes 3 channels of 1 byte (36 bytes) while giving 48. In "size product
  // wraps", 65536 × 65536 is 0 in 32 bits and would match a length of 0. The last case puts a
  // 16-byte target only 8 bytes before the end.
  const Case cases[] = {
      {"no input", 0, 48, 4, 3, 2, 2, 2, 2, o},
      {"no output", p, 48, 4, 3, 2, 2, 2, 2, 0},
      {"no channels", p, 48, 4, 3, 0, 2, 2, 2, o},
      {"five channels", p, 48, 4, 3, 5, 2, 2, 2, o},
      {"three bytes a channel", p, 48, 4, 3, 2, 3, 2, 2, o},
      {"length short", p, 47, 4, 3, 2, 2, 2, 2, o},
      {"length of another layout", p, 48, 4, 3, 3, 1, 2, 2, o},
      {"no source pixels", p, 0, 0, 3, 2, 2, 2, 2, o},
      {"no target pixels", p, 48, 4, 3, 2, 2, 0, 2, o},
      {"size product wraps", p, 0, 65536, 65536, 1, 1, 2, 2, o},
      {"output past the end", p, 48, 4, 3, 2, 2, 2, 2, end_of_memory - 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fh_op_resample(c.pixels, c.length, c.width, c.height, c.channels, c.bytes, c.new_width, c.new_height,
                             c.out),
              0u)
        << c.what;
    // Every refusal must happen before any write; untouched checks the output block after each
    // case.
    EXPECT_TRUE(out.untouched()) << c.what;
  }
}

// Packs one pixel's channel values low byte first, converts that 1 × 1 raster and rebuilds the
// 2-byte result from its low and high bytes.
uint16_t engine_gray16(const std::vector<uint16_t>& channels, uint32_t channel_count) {
  Bytes bytes;
  for (uint16_t value : channels) {
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
  }
  Block in = stage(bytes);
  Block out = output_block(2);
  EXPECT_EQ(fh_op_g16(in.offset(), static_cast<uint32_t>(bytes.size()), 1, 1, channel_count, out.offset()), 2u);
  return static_cast<uint16_t>(out.data()[0] | out.data()[1] << 8);
}

TEST(EngineGray16, WeighsRgbInDoublePrecisionAndKeepsGrey) {
  struct Case {
    std::vector<uint16_t> channels;
    uint16_t gray;
  };
  // One or two channels pass the grey level through; three or four are weighed as R, G, B, with a
  // fourth as alpha that does not count. The comments give the exact luma before rounding.
  const Case cases[] = {
      {{65535, 65535, 65535}, 65535},
      {{65535, 0, 0}, 19595},         // 19594.965
      {{0, 65535, 0, 1}, 38469},      // 38469.045, alpha ignored
      {{0, 0, 65535}, 7471},          // 7470.99
      {{1, 0, 1}, 0},                 // 0.413
      {{5, 0, 0}, 1},                 // 1.495
      {{0, 0, 5, 9}, 1},              // 0.57
      {{12345}, 12345},
      {{54321, 7}, 54321},            // grey and alpha
      {{1000, 1000, 1000}, 1000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engine_gray16(c.channels, static_cast<uint32_t>(c.channels.size())), c.gray) << c.channels[0];
  }
  // Against the luma computed here in double precision, rounded half up, over random pixels.
  std::mt19937 random(16);
  for (int i = 0; i < 2000; ++i) {
    const uint16_t r = static_cast<uint16_t>(random()), g = static_cast<uint16_t>(random()),
                   b = static_cast<uint16_t>(random());
    const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
    // Adds 1 to the floor when the fraction is at least 0.5, which for non-negative luma is
    // rounding half up.
    const auto expected = static_cast<uint16_t>(std::floor(luma) + (luma - std::floor(luma) >= 0.5 ? 1 : 0));
    // ASSERT stops at the first mismatch, so a wrong formula produces one message instead of 2000.
    ASSERT_EQ(engine_gray16({r, g, b}, 3), expected) << r << "," << g << "," << b;
  }
}

TEST(EngineGray16, InvalidArgumentsWriteNothing) {
  Block in = stage(Bytes(2 * 3 * 4, 9));  // 2 × 2 pixels of 3 channels of 2 bytes
  Block out = output_block(16);
  const uint32_t p = in.offset(), o = out.offset();
  struct Case {
    const char* what;
    uint32_t pixels, length, width, height, channels, out;
  };
  // Two bytes per channel are required. A length of 12 is what 2 × 2 pixels of 3 one-byte channels
  // would take, so it is refused; "no pixels" has width 0.
  const Case cases[] = {
      {"no input", 0, 24, 2, 2, 3, o},       {"no output", p, 24, 2, 2, 3, 0},
      {"no channels", p, 24, 2, 2, 0, o},    {"five channels", p, 24, 2, 2, 5, o},
      {"8-bit length", p, 12, 2, 2, 3, o},   {"no pixels", p, 0, 0, 2, 3, o},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fh_op_g16(c.pixels, c.length, c.width, c.height, c.channels, c.out), 0u) << c.what;
    EXPECT_TRUE(out.untouched()) << c.what;
  }
}

// The level the luma rule gives an 8-bit RGB pixel, computed here in double precision, rounded half up.
uint8_t luma_rule(uint32_t r, uint32_t g, uint32_t b) {
  const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
  return static_cast<uint8_t>(std::floor(luma) + (luma - std::floor(luma) >= 0.5 ? 1 : 0));
}

TEST(EngineGray8, EveryRgbPixelFollowsTheLumaRuleInEitherOrderWithAlphaIgnored) {
  // 4096 × 4096 pixels: each of the 2²⁴ combinations of three channels once, with an alpha that varies.
  constexpr uint32_t kSide = 4096, kPixels = kSide * kSide;
  // Four bytes per pixel over 2²⁴ = 16,777,216 pixels.
  Bytes pixels(4 * uint64_t{kPixels});
  for (uint32_t i = 0; i < kPixels; ++i) {
    // Pixel i holds its low, middle and high byte as the three colour channels; because i < 2²⁴,
    // each combination appears exactly once.
    pixels[4 * i] = static_cast<uint8_t>(i);
    pixels[4 * i + 1] = static_cast<uint8_t>(i >> 8);
    pixels[4 * i + 2] = static_cast<uint8_t>(i >> 16);
    // Alpha is i·7 cut to a byte, so it changes from pixel to pixel and must not affect the
    // result.
    pixels[4 * i + 3] = static_cast<uint8_t>(i * 7);
  }
  Block in = stage(pixels);
  for (uint32_t order : {fh::kRedFirst, fh::kBlueFirst}) {
    // Each order gets a fresh output block, so the first run's levels cannot pass for the
    // second's.
    Block out = output_block(kPixels);
    ASSERT_EQ(fh_op_g8(in.offset(), 4 * kPixels, kSide, kSide, 4, order, out.offset()), kPixels);
    uint32_t wrong = 0;
    for (uint32_t i = 0; i < kPixels; ++i) {
      const uint32_t first = i & 0xFF, second = (i >> 8) & 0xFF, third = i >> 16;
      // With blue first, the first channel is blue, so the rule is applied to the channels in
      // reverse.
      const uint8_t level = order == fh::kRedFirst ? luma_rule(first, second, third) : luma_rule(third, second, first);
      // Mismatches are counted instead of asserted per pixel, so a failure gives one message.
      if (out.data()[i] != level) ++wrong;
    }
    EXPECT_EQ(wrong, 0u) << "order " << order;
  }
}

TEST(EngineGray8, FewChannelsAndOddCounts) {
  struct Case {
    Bytes pixels;
    uint32_t width, channels;
    Bytes gray;
  };
  const Case cases[] = {
      {{5, 0, 0, 9, 1, 0, 1, 255, 0, 0, 5, 0}, 3, 4, {1, 0, 1}},  // 1.495, 0.413 and 0.57, alpha ignored
      {{255, 0, 0, 0, 255, 0, 0, 0, 255}, 3, 3, {76, 150, 29}},
      {{200, 7, 13, 255}, 2, 2, {200, 13}},                          // grey and alpha
      {{0, 128, 255}, 3, 1, {0, 128, 255}},
  };
  for (const Case& c : cases) {
    Block in = stage(c.pixels);
    Block out = output_block(c.width);
    ASSERT_EQ(fh_op_g8(in.offset(), static_cast<uint32_t>(c.pixels.size()), c.width, 1, c.channels, fh::kRedFirst,
                       out.offset()),
              c.width);
    EXPECT_EQ(Bytes(out.data(), out.data() + c.width), c.gray) << c.channels << " channels";
  }
}

TEST(EngineGray8, InvalidArgumentsWriteNothing) {
  Block in = stage(Bytes(2 * 2 * 4, 9));  // 2 × 2 pixels of 4 channels
  Block out = output_block(4);
  const uint32_t p = in.offset(), o = out.offset();
  struct Case {
    const char* what;
    uint32_t pixels, length, width, height, channels, order, out;
  };
  // "16-bit length" gives 32 bytes, twice what 2 × 2 pixels of 4 one-byte channels need. Order 2
  // is expected to be refused as no accepted order.
  const Case cases[] = {
      {"no input", 0, 16, 2, 2, 4, 0, o},      {"no output", p, 16, 2, 2, 4, 0, 0}, {"five channels", p, 16, 2, 2, 5, 0, o},
      {"no such order", p, 16, 2, 2, 4, 2, o}, {"16-bit length", p, 32, 2, 2, 4, 0, o}, {"no pixels", p, 0, 0, 2, 4, 0, o},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fh_op_g8(c.pixels, c.length, c.width, c.height, c.channels, c.order, c.out), 0u) << c.what;
    EXPECT_TRUE(out.untouched()) << c.what;
  }
}

}  // namespace
