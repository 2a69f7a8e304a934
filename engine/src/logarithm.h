// Logarithms computed with IEEE basic operations only, so that the native library and the
// WebAssembly module give the same bits (the system libraries of the two differ in the last bit).
#pragma once

namespace engine {

// Natural logarithm in double precision, within one unit in the last place.
double natural_log(double x);

// Base-10 logarithm rounded to single precision.
float log10_single(float x);

}  // namespace engine
