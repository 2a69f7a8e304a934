/*
 * Tests the engine's grey conversion (fh_op_g, fh_op_g_ordered) and its border-against-interior
 * polarity rule (fh_op_p) by staging inputs in engine memory and reading results back. Output
 * blocks start filled with the canary, so a refused call is checked both by its zero return and by
 * `untouched()`. The polarity tests build rasters with a border band of one level and an interior
 * of another. They expect dark-on-light exactly when the integer border mean exceeds the integer
 * interior mean.
 */
#include <gtest/gtest.h>

#include "engine_memory.h"

using engine_test::Block;
using engine_test::output_block;
using engine_test::stage;

namespace {

// The grey of one pixel, which the same pixel with blue first must give as well.
uint8_t engine_gray(uint8_t r, uint8_t g, uint8_t b) {
  Block rgba = stage({r, g, b, 255});
  // The blue-first copy swaps the first and third bytes and also carries a different fourth byte
  // (0 against 255), so equal results show that order is honoured and that the fourth byte plays
  // no part.
  Block bgrx = stage({b, g, r, 0});
  Block out = output_block(1);
  Block out_blue_first = output_block(1);
  // The return value is the number of grey bytes written, one per pixel, so a single pixel gives 1
  // and a refusal gives 0.
  EXPECT_EQ(fh_op_g(rgba.offset(), 4, 1, 1, out.offset()), 1u);
  EXPECT_EQ(fh_op_g_ordered(bgrx.offset(), 4, 1, 1, fh::kBlueFirst, out_blue_first.offset()), 1u);
  EXPECT_EQ(out_blue_first.data()[0], out.data()[0]) << "blue first";
  return out.data()[0];
}

TEST(EngineGrayscale, ConvertsWithIntegerWeightsRoundingHalvesUp) {
  struct Case {
    uint8_t r, g, b, gray;
  };
  // The annotated values follow weights 0.299, 0.587 and 0.114. For example, 0·0.299 + 36·0.587 +
  // 12·0.114 = 22.5 exactly, and rounding the half up gives 23.
  const Case cases[] = {
      {0, 36, 12, 23},    // exact half: the page's double arithmetic gives 22
      {0, 204, 68, 128},  // exact half: the page gives 127
      {255, 255, 255, 255}, {0, 0, 0, 0}, {77, 77, 77, 77}, {128, 128, 128, 128},
      {255, 0, 0, 76},    // 76.245
      {0, 255, 0, 150},   // 149.685
      {0, 0, 255, 29},    // 29.07
      {1, 0, 1, 0},       // 0.413
      {5, 0, 0, 1},       // 1.495
  };
  for (const Case& c : cases) EXPECT_EQ(engine_gray(c.r, c.g, c.b), c.gray) << +c.r << "," << +c.g << "," << +c.b;
}

TEST(EngineGrayscale, IgnoresAlphaAndKeepsRasterOrder) {
  // Six pixels (3 × 2) with equal channels and assorted fourth bytes, so each grey equals its
  // channel value and the output order shows raster order.
  Block rgba = stage({10, 10, 10, 0, 20, 20, 20, 7, 30, 30, 30, 255, 40, 40, 40, 128, 50, 50, 50, 1, 60, 60, 60, 9});
  Block out = output_block(6);
  ASSERT_EQ(fh_op_g(rgba.offset(), 24, 3, 2, out.offset()), 6u);
  EXPECT_EQ(out.bytes(), (std::vector<uint8_t>{10, 20, 30, 40, 50, 60}));
}

TEST(EngineGrayscale, InvalidArgumentsWriteNothing) {
  Block rgba = stage(std::vector<uint8_t>(4 * 6, 100));
  // Two bytes larger than the six-pixel result, so a write past the result would also show up in
  // `untouched()`.
  Block out = output_block(8);
  const uint32_t end_of_memory = static_cast<uint32_t>(engine::memory_size());
  struct Case {
    const char* what;
    uint32_t rgba, length, width, height, out;
  };
  // Length must equal 4·width·height exactly. In the wrapping case, 65536·65536 overflows 32 bits
  // to 0 and so matches length 0, which the call must still refuse. The past-the-end cases put a
  // block across the end of engine memory.
  const Case cases[] = {
      {"no input", 0, 24, 3, 2, out.offset()},
      {"no output", rgba.offset(), 24, 3, 2, 0},
      {"one byte short", rgba.offset(), 23, 3, 2, out.offset()},
      {"one byte long", rgba.offset(), 25, 3, 2, out.offset()},
      {"no pixels", rgba.offset(), 0, 0, 2, out.offset()},
      {"size product wraps", rgba.offset(), 0, 65536, 65536, out.offset()},
      {"input past the end", end_of_memory - 8, 24, 3, 2, out.offset()},
      {"output past the end", rgba.offset(), 24, 3, 2, end_of_memory - 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fh_op_g(c.rgba, c.length, c.width, c.height, c.out), 0u) << c.what;
    EXPECT_EQ(fh_op_g_ordered(c.rgba, c.length, c.width, c.height, fh::kBlueFirst, c.out), 0u) << c.what;
    EXPECT_TRUE(out.untouched()) << c.what;
  }
  // Order code 2 names no pixel order, so the ordered call must refuse and write nothing.
  EXPECT_EQ(fh_op_g_ordered(rgba.offset(), 24, 3, 2, 2, out.offset()), 0u) << "no such order";
  EXPECT_TRUE(out.untouched());
}

// Stages the raster and returns the polarity code fh_op_p gives it; the length passed is the
// vector's size.
uint32_t engine_polarity(uint32_t width, uint32_t height, const std::vector<uint8_t>& gray) {
  Block block = stage(gray);
  return fh_op_p(block.offset(), static_cast<uint32_t>(gray.size()), width, height);
}

// A raster with `border` in the band of width `band` and `interior` inside it.
std::vector<uint8_t> framed(uint32_t width, uint32_t height, uint32_t band, uint8_t border, uint8_t interior) {
  std::vector<uint8_t> gray(width * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // A pixel is in the band when it lies within `band` of any edge. The right and bottom tests
      // use `width - band` and `height - band`, which assume band ≤ width and band ≤ height.
      const bool in_band = x < band || y < band || x >= width - band || y >= height - band;
      gray[y * width + x] = in_band ? border : interior;
    }
  }
  return gray;
}

using fh::kDarkOnLight, fh::kLightOnDark;

TEST(EnginePolarity, ComparesIntegerMeansOfBorderBandAndInterior) {
  // Equal means give light-on-dark, so a tie falls to that side.
  EXPECT_EQ(engine_polarity(200, 200, std::vector<uint8_t>(200 * 200, 200)), kLightOnDark);  // equal means
  EXPECT_EQ(engine_polarity(9, 9, framed(9, 9, 1, 250, 10)), kDarkOnLight);  // one-pixel band below 10 pixels
  EXPECT_EQ(engine_polarity(9, 9, framed(9, 9, 1, 10, 250)), kLightOnDark);
  EXPECT_EQ(engine_polarity(100, 50, framed(100, 50, 5, 230, 60)), kDarkOnLight);
  EXPECT_EQ(engine_polarity(100, 50, framed(100, 50, 5, 40, 180)), kLightOnDark);
  // In a 2 × 5 raster every pixel is border. The interior mean counts as 0, so any non-zero border
  // gives dark-on-light and an all-zero raster ties.
  EXPECT_EQ(engine_polarity(2, 5, std::vector<uint8_t>(10, 50)), kDarkOnLight);  // no interior: its mean is 0
  EXPECT_EQ(engine_polarity(2, 5, std::vector<uint8_t>(10, 0)), kLightOnDark);
}

TEST(EnginePolarity, TruncatesMeansBeforeComparing) {
  // Border mean 100.6, interior mean 100.3: both are 100 in integers, so the result is light-on-dark.
  std::vector<uint8_t> gray = framed(10, 10, 1, 100, 100);
  // The index picks the 10 top-row pixels (0–9), the 10 bottom-row pixels (90–99) and two
  // left-column pixels (10, 20): 22 border pixels in all. The border mean is then (36·100 + 22) /
  // 36 ≈ 100.6.
  for (int i = 0; i < 22; ++i) gray[i < 10 ? i : (i < 20 ? 90 + (i - 10) : 10 * (i - 19))] = 101;  // 22 of 36 border
  // This sets rows 1 and 2, columns 1–8, plus three pixels of row 3: 19 interior pixels. The
  // interior mean is then (64·100 + 19) / 64 ≈ 100.3.
  for (int i = 0; i < 19; ++i) gray[11 + (i % 8) + 10 * (i / 8)] = 101;  // 19 of 64 interior
  EXPECT_EQ(engine_polarity(10, 10, gray), kLightOnDark);
}

TEST(EnginePolarity, InvalidArgumentsAnswerDarkOnLight) {
  Block gray = stage(std::vector<uint8_t>(12, 0));
  // A refusal answers dark-on-light. The valid all-zero call below answers light-on-dark, which
  // tells a refusal apart from a genuine answer.
  EXPECT_EQ(fh_op_p(0, 12, 3, 4), kDarkOnLight);
  EXPECT_EQ(fh_op_p(gray.offset(), 11, 3, 4), kDarkOnLight);
  EXPECT_EQ(fh_op_p(gray.offset(), 0, 0, 4), kDarkOnLight);
  EXPECT_EQ(fh_op_p(gray.offset(), 12, 3, 4), kLightOnDark);  // the same raster, valid: all zero
}

}  // namespace
