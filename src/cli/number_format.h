// The one number format of the desktop program's table and exports, reproduced to the byte.
#pragma once
#include <string>

namespace cli {

// Non-zero magnitudes below 0.001 in scientific notation with a three-decimal mantissa (5.000e-4);
// everything else rounded to two decimals without trailing zeros (12.5, 3, -0.13). Both roundings are
// judged on the exact binary value with halves away from zero; "-0" is written "0".
std::string format_number(double value);

}  // namespace cli
