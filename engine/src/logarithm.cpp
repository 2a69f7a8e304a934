/*
 * Computes logarithms from IEEE bits and basic arithmetic. natural_log writes x as 2^k·m with m
 * near 1, takes f = m − 1, and evaluates ln(1 + f) by a polynomial in s = f/(2 + f). It adds k·ln
 * 2 in two parts, kLn2High and kLn2Low, so the exact high product stays separate from the small
 * correction. log10_single runs this in double precision and scales the result.
 */
#include "logarithm.h"

#include <stdint.h>

namespace engine {
namespace {

uint64_t bits_of(double x) {
  uint64_t bits;
  __builtin_memcpy(&bits, &x, 8);
  return bits;
}

double from_bits(uint64_t bits) {
  double x;
  __builtin_memcpy(&x, &bits, 8);
  return x;
}

// 2^54 lifts a subnormal into the normal range; k is lowered by 54 to compensate.
constexpr double kTwo54 = 1.80143985094819840000e+16;
// Minimax polynomial in z = s^2, s = f / (2 + f), for the remainder of ln(1 + f) after 2s.
constexpr double kLg1 = 6.666666666666735130e-01;
constexpr double kLg2 = 3.999999999940941908e-01;
constexpr double kLg3 = 2.857142874366239149e-01;
constexpr double kLg4 = 2.222219843214978396e-01;
constexpr double kLg5 = 1.818357216161805012e-01;
constexpr double kLg6 = 1.531383769920937332e-01;
constexpr double kLg7 = 1.479819860511658591e-01;
constexpr double kLog10OfE = 4.34294481903251816668e-01;

}  // namespace

double natural_log(double x) {
  if (x != x) return x;
  if (x < 0) return __builtin_nan("");
  if (x == 0) return -__builtin_inf();
  if (x == __builtin_inf()) return x;

  // x = 2^k * (1 + f) with sqrt(2)/2 < 1 + f < sqrt(2).
  int32_t k = 0;
  uint64_t bits = bits_of(x);
  if (bits < 0x0010000000000000ull) {  // subnormal: scale into the normal range
    k -= 54;
    bits = bits_of(x * kTwo54);
  }
  uint32_t high = static_cast<uint32_t>(bits >> 32);
  k += static_cast<int32_t>(high >> 20) - 1023;
  high &= 0x000fffff;
  // Adding 0x95f64 carries into bit 20 once the significand reaches about sqrt(2); then m is given
  // exponent 0x3fe, which halves it, and k rises by one.
  const uint32_t half = (high + 0x95f64) & 0x100000;
  const double m = from_bits((uint64_t{high | (half ^ 0x3ff00000)} << 32) | (bits & 0xffffffffull));
  k += static_cast<int32_t>(half >> 20);
  const double f = m - 1.0;
  const double dk = static_cast<double>(k);

  // In this short path, a zero f with k == 0 returns exactly 0.
  if ((0x000fffff & (2 + high)) < 3) {  // |f| < 2^-20
    if (f == 0.0) return k == 0 ? 0.0 : dk * kLn2High + dk * kLn2Low;
    const double r = f * f * (0.5 - 0.33333333333333333 * f);
    return k == 0 ? f - r : dk * kLn2High - ((r - dk * kLn2Low) - f);
  }

  const double s = f / (2.0 + f);
  const double z = s * s;
  const double w = z * z;
  const double t1 = w * (kLg2 + w * (kLg4 + w * kLg6));
  const double t2 = z * (kLg1 + w * (kLg3 + w * (kLg5 + w * kLg7)));
  const double r = t2 + t1;
  // This is positive only when high lies from 0x6147a to 0x6b851; there the half-f² form is used.
  const int32_t near_one = static_cast<int32_t>(high - 0x6147a) | static_cast<int32_t>(0x6b851 - high);
  if (near_one > 0) {
    const double hfsq = 0.5 * f * f;
    return k == 0 ? f - (hfsq - s * (hfsq + r)) : dk * kLn2High - ((hfsq - (s * (hfsq + r) + dk * kLn2Low)) - f);
  }
  return k == 0 ? f - s * (f - r) : dk * kLn2High - ((s * (f - r) - dk * kLn2Low) - f);
}

// The value is rounded to float only once, after the double-precision product.
float log10_single(float x) { return static_cast<float>(natural_log(static_cast<double>(x)) * kLog10OfE); }

}  // namespace engine
