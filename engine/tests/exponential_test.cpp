#include "exponential.h"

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

TEST(EngineExponential, IsWithinOneUlpOfTheSystemLibrary) {
  std::mt19937_64 random(5);
  // The whole range with finite non-zero results, including subnormal ones, and small arguments near 0.
  std::uniform_real_distribution<double> any(-745.0, 709.7);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int i = 0; i < 200000; ++i) {
    const double x = any(random);
    ASSERT_LE(ulps_apart(engine::natural_exp(x), std::exp(x)), 1) << x;
    const double small = std::ldexp(unit(random), -static_cast<int>(random() % 60));
    ASSERT_LE(ulps_apart(engine::natural_exp(small), std::exp(small)), 1) << small;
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
  EXPECT_LE(ulps_apart(engine::natural_exp(1.0), M_E), 1);
}

}  // namespace
