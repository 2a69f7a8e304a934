// Standard curves: fitting the signal of standards of known concentration, and reading concentrations
// off the fitted curve. The kernel behind fh_op_fit and fh_op_invert (contract.h).
#pragma once
#include <stdint.h>

#include "contract.h"
#include "memory.h"

namespace engine {

using fh::CurveModel;
using fh::FitStatus;
using fh::InversionFlag;
using fh::kAboveStandards, fh::kBelowStandards, fh::kNotInvertible, fh::kSignalNotFinite;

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
