// The exponential function computed with IEEE basic operations only, so that the native library and the
// WebAssembly module give the same bits (the system libraries of the two differ in the last bit).
#pragma once

namespace engine {

// e^x in double precision, within one unit in the last place; +inf above 709.78, 0 below −745.13,
// NaN for NaN.
double natural_exp(double x);

}  // namespace engine
