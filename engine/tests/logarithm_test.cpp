#include "logarithm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace {

int64_t ulps_apart(double a, double b) {
  int64_t x, y;
  std::memcpy(&x, &a, 8);
  std::memcpy(&y, &b, 8);
  return x > y ? x - y : y - x;
}

TEST(EngineLogarithm, NaturalLogIsWithinOneUlpOfTheSystemLibrary) {
  std::mt19937_64 random(7);
  // Means of grey levels (the engine's inputs), plus the whole positive range.
  std::uniform_real_distribution<double> grey_mean(1e-9, 255.0);
  std::uniform_int_distribution<uint64_t> any_bits(1, 0x7FEFFFFFFFFFFFFFull);
  for (int i = 0; i < 200000; ++i) {
    const double x = grey_mean(random);
    ASSERT_LE(ulps_apart(engine::natural_log(x), std::log(x)), 1) << x;
    double y;
    const uint64_t bits = any_bits(random);
    std::memcpy(&y, &bits, 8);
    ASSERT_LE(ulps_apart(engine::natural_log(y), std::log(y)), 1) << y;
  }
}

TEST(EngineLogarithm, ExactAndSpecialValues) {
  EXPECT_EQ(engine::natural_log(1.0), 0.0);
  EXPECT_EQ(engine::natural_log(0.0), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(engine::natural_log(-1.0)));
  EXPECT_TRUE(std::isnan(engine::natural_log(std::nan(""))));
  EXPECT_EQ(engine::natural_log(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
  EXPECT_LE(ulps_apart(engine::natural_log(std::numeric_limits<double>::denorm_min()), std::log(4.9e-324)), 1);
  EXPECT_EQ(engine::log10_single(1.0f), 0.0f);
  EXPECT_EQ(engine::log10_single(10.0f), 1.0f);
  EXPECT_EQ(engine::log10_single(100.0f), 2.0f);
}

TEST(EngineLogarithm, Log10IsTheCorrectlyRoundedSingleValue) {
  // Rounding the double-precision base-10 logarithm once gives the nearest single value for these
  // ratios 255 / mean (the C libraries of the two builds disagree in the last bit for some of them).
  std::mt19937 random(11);
  std::uniform_real_distribution<float> mean(0.01f, 255.0f);
  for (int i = 0; i < 200000; ++i) {
    const float q = 255.0f / mean(random);
    ASSERT_EQ(engine::log10_single(q), static_cast<float>(std::log10(static_cast<double>(q)))) << q;
  }
  EXPECT_EQ(engine::log10_single(2.55f), static_cast<float>(std::log10(static_cast<double>(2.55f))));
}

}  // namespace
