#include "number_format.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace cli {
namespace {

// `digits` (an exact decimal expansion, sign first when negative) rounded up in magnitude in its last
// digit: "0.12" becomes "0.13", "9.99" becomes "10.00".
std::string bumped_last_digit(std::string digits) {
  std::size_t index = digits.size();
  while (index-- > 0) {
    char& digit = digits[index];
    if (digit == '.') continue;
    if (digit < '0' || digit > '9') break;
    if (digit != '9') {
      ++digit;
      return digits;
    }
    digit = '0';
  }
  const std::size_t first_digit = digits[0] == '-' ? 1 : 0;
  digits.insert(first_digit, 1, '1');
  return digits;
}

// The value to two decimals, halves away from zero on the exact binary value. The C library rounds
// exact halves to even, so those (an odd number of eighths after the point) are rounded here.
std::string two_decimals(double value) {
  char text[400];
  const double eighths = value * 8;
  const bool exact_half = std::fabs(value) < 1e15 && eighths == std::floor(eighths) && std::fmod(eighths, 2) != 0;
  if (!exact_half) {
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
  }
  std::snprintf(text, sizeof text, "%.3f", value);  // exact: ends in 5
  std::string digits(text);
  digits.pop_back();
  return bumped_last_digit(digits);
}

// Scientific notation with three decimals and the exponent without leading zeros ("1.235e-4"). Below
// 0.001 no value of a binary format lies exactly between two such numbers, so the C library's rounding
// is the exact one.
std::string scientific(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3e", value);
  std::string written(text);
  const std::size_t e = written.find('e');
  std::string exponent_digits = written.substr(e + 2);
  const std::size_t nonzero = exponent_digits.find_first_not_of('0');
  exponent_digits = nonzero == std::string::npos ? "0" : exponent_digits.substr(nonzero);
  return written.substr(0, e + 2) + exponent_digits;
}

}  // namespace

std::string format_number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  if (value != 0 && std::fabs(value) < 0.001) return scientific(value);
  std::string plain = two_decimals(value);
  // Trailing zeros after the point, then a trailing point.
  const std::size_t point = plain.find('.');
  if (point != std::string::npos) {
    std::size_t end = plain.size();
    while (end > point + 1 && plain[end - 1] == '0') --end;
    if (end == point + 1) end = point;
    plain.resize(end);
  }
  return plain == "-0" ? "0" : plain;
}

}  // namespace cli
