#include "exponential.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace {

// True when `value` is `reference` or one of its two neighbouring doubles.
bool within_one_ulp(double value, double reference) {
  const double inf = std::numeric_limits<double>::infinity();
  return value == reference || value == std::nextafter(reference, inf) || value == std::nextafter(reference, -inf);
}

TEST(EngineExponential, IsWithinOneUlpOfTheSystemLibrary) {
  std::mt19937_64 random(5);
  // The whole range with finite non-zero results, including subnormal ones, and small arguments near 0.
  std::uniform_real_distribution<double> any(-745.0, 709.7);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int i = 0; i < 200000; ++i) {
    const double x = any(random);
    ASSERT_TRUE(within_one_ulp(engine::natural_exp(x), std::exp(x))) << x;
    const double small = std::ldexp(unit(random), -static_cast<int>(random() % 60));
    ASSERT_TRUE(within_one_ulp(engine::natural_exp(small), std::exp(small))) << small;
  }
}

TEST(EngineExponential, ExactAndSpecialValues) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(engine::natural_exp(0.0), 1.0);
  EXPECT_EQ(engine::natural_exp(-0.0), 1.0);
  EXPECT_EQ(engine::natural_exp(inf), inf);
  EXPECT_EQ(engine::natural_exp(-inf), 0.0);
  EXPECT_TRUE(std::isnan(engine::natural_exp(std::nan(""))));
  EXPECT_EQ(engine::natural_exp(709.79), inf);
  EXPECT_EQ(engine::natural_exp(-745.2), 0.0);
  // The largest finite result and the smallest subnormal one.
  EXPECT_EQ(engine::natural_exp(709.782712893383973096), std::exp(709.782712893383973096));
  EXPECT_EQ(engine::natural_exp(-745.1332191019411), std::numeric_limits<double>::denorm_min());
  EXPECT_TRUE(within_one_ulp(engine::natural_exp(1.0), std::numbers::e));
}

}  // namespace
