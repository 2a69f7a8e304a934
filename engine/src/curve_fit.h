// Standard curves: fitting the signal of standards of known concentration, and reading concentrations
// off the fitted curve. The call interface (fh_op_fit, fh_op_invert) and its records are described in
// operations.h; this is the kernel behind it.
#pragma once
#include <stdint.h>

#include "memory.h"

namespace engine {

enum class CurveModel : uint32_t {
  kLinear = 0,               // y = slope · x + intercept
  kLinearThroughOrigin = 1,  // y = slope · x
  kLogistic = 2,             // y = d + (a − d) / (1 + (x / c)^b), b > 0, c > 0
};
constexpr uint32_t kCurveModelCount = 3;

enum class FitStatus : uint32_t {
  kFitted = 0,
  kTooFewStandards = 1,           // fewer than 2 distinct concentrations (logistic: 4)
  kNotFinite = 2,                 // a concentration or signal is NaN or infinite
  kConcentrationOutOfDomain = 3,  // negative (linear models), zero or negative (logistic)
  kFlatSignals = 4,               // the signals do not change with concentration
  kNotMonotone = 5,               // logistic: the signals rise and fall with concentration
  kNotConverged = 6,              // logistic: no minimum found within the step limit, or not finite numbers
};

// Flags of one inverted signal (bits).
enum InversionFlag : uint32_t {
  kBelowStandards = 1,   // signal below the lowest signal of the standards
  kAboveStandards = 2,   // signal above the highest signal of the standards
  kNotInvertible = 4,    // the curve takes no such value at a finite non-negative concentration, or has no slope
  kSignalNotFinite = 8,  // the signal is NaN or infinite
};

struct StandardCurve {
  FitStatus status;
  CurveModel model;
  uint32_t iterations;    // accepted Levenberg–Marquardt steps (logistic), else 0
  double parameters[4];   // linear models: slope, intercept, NaN, NaN; logistic: a, b, c, d
  double r_squared;       // 1 − residual sum of squares / total sum of squares about the mean signal
  double lowest_signal;   // smallest and largest signal among the standards
  double highest_signal;
  double residual_sum_of_squares;
};

// Fits `model` to n standards by unweighted least squares in the signal. `residuals` receives n values,
// observed − fitted signal per standard. Unless the status is kFitted, every real of the curve and every
// residual is NaN.
StandardCurve fit_standard_curve(Scratch& scratch, CurveModel model, const double* concentrations,
                                 const double* signals, uint32_t count, double* residuals);

// The concentration at which a fitted curve takes `signal`, or NaN; `flags` receives InversionFlag bits.
double invert_standard_curve(const StandardCurve& curve, double signal, uint32_t& flags);

}  // namespace engine
