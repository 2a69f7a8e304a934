// Logarithms computed with IEEE basic operations only, so that the native library and the
// WebAssembly module give the same bits (the system libraries of the two differ in the last bit).
#pragma once

namespace engine {

// ln 2 split in two: kLn2High has its low 32 bits zero, so k * kLn2High is exact for every |k| < 2^11.
constexpr double kLn2High = 6.93147180369123816490e-01;
constexpr double kLn2Low = 1.90821492927058770002e-10;

// Natural logarithm in double precision, within one unit in the last place.
double natural_log(double x);

// Base-10 logarithm rounded to single precision.
float log10_single(float x);

}  // namespace engine
