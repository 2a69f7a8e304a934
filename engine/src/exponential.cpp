#include "exponential.h"

#include <stdint.h>

#include "logarithm.h"

namespace engine {
namespace {

// 2^k for -1022 <= k <= 1023, built from its exponent field.
double power_of_two(int32_t k) {
  const uint64_t bits = static_cast<uint64_t>(k + 1023) << 52;
  double value;
  __builtin_memcpy(&value, &bits, 8);
  return value;
}

constexpr double kInverseLn2 = 1.44269504088896338700e+00;
constexpr double kOverflow = 7.09782712893383973096e+02;   // ln of the largest double
constexpr double kUnderflow = -7.45133219101941108420e+02;  // ln of half the smallest subnormal
// Minimax coefficients of R(z) ≈ r (e^r + 1) / (e^r − 1) − 2 in z = r², for |r| ≤ ln 2 / 2.
constexpr double kP1 = 1.66666666666666019037e-01;
constexpr double kP2 = -2.77777777770155933842e-03;
constexpr double kP3 = 6.61375632143793436117e-05;
constexpr double kP4 = -1.65339022054652515390e-06;
constexpr double kP5 = 4.13813679705723846039e-08;

}  // namespace

double natural_exp(double x) {
  if (x != x) return x;
  if (x > kOverflow) return __builtin_inf();
  if (x < kUnderflow) return 0.0;

  // x = k ln 2 + r with |r| ≤ ln 2 / 2, r carried as hi − lo to keep the bits lost in k ln 2.
  const double rounded = kInverseLn2 * x + (x < 0 ? -0.5 : 0.5);
  const auto k = static_cast<int32_t>(rounded);
  const double dk = static_cast<double>(k);
  const double hi = x - dk * kLn2High;
  const double lo = dk * kLn2Low;
  const double r = hi - lo;

  // e^r = 1 + 2r / (c − r) with c = r − z R(z), rearranged to keep the rounding error below half an ulp.
  const double z = r * r;
  const double c = r - z * (kP1 + z * (kP2 + z * (kP3 + z * (kP4 + z * kP5))));
  if (k == 0) return 1.0 - ((r * c) / (c - 2.0) - r);
  const double y = 1.0 - ((lo - (r * c) / (2.0 - c)) - hi);

  // Scale by 2^k; results below the normal range are formed in two steps, the last one rounding once.
  if (k >= -1021) return k > 1023 ? y * 2.0 * power_of_two(k - 1) : y * power_of_two(k);
  return (y * power_of_two(k + 1000)) * power_of_two(-1000);
}

}  // namespace engine
