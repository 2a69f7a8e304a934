// The engine's flat call interface: ten operations over 32-bit integers.
// Buffers travel as an offset into engine memory plus a byte length; 0 means "no buffer".
#pragma once
#include <stdint.h>

#if defined(__wasm__)
#define FH_EXPORT(name) __attribute__((export_name(#name)))
#else
#define FH_EXPORT(name)
#endif

#ifdef __cplusplus
extern "C" {
#endif

FH_EXPORT(fh_op_alloc) uint32_t fh_op_alloc(int32_t size);
FH_EXPORT(fh_op_free) void fh_op_free(uint32_t offset, int32_t size);
FH_EXPORT(fh_op_v) uint32_t fh_op_v(uint32_t out);

FH_EXPORT(fh_op_g) uint32_t fh_op_g(uint32_t rgba, uint32_t rgba_length, uint32_t width, uint32_t height, uint32_t out);
FH_EXPORT(fh_op_p) uint32_t fh_op_p(uint32_t gray, uint32_t gray_length, uint32_t width, uint32_t height);

FH_EXPORT(fh_op_t) uint32_t fh_op_t(uint32_t gray, uint32_t gray_length, uint32_t method);

FH_EXPORT(fh_op_m) uint32_t fh_op_m(uint32_t mask, uint32_t mask_length, uint32_t width, uint32_t height, uint32_t out);
FH_EXPORT(fh_op_d)
uint32_t fh_op_d(uint32_t gray, uint32_t gray_length, uint32_t width, uint32_t height, uint32_t sensitivity_bits,
                 uint32_t polarity, uint32_t method, uint32_t out, uint32_t out_capacity);

FH_EXPORT(fh_op_q)
uint32_t fh_op_q(uint32_t gray, uint32_t gray_length, uint32_t width, uint32_t height, uint32_t rois,
                 uint32_t rois_length, uint32_t settings, uint32_t settings_length, uint32_t polarity, uint32_t out,
                 uint32_t out_capacity);

FH_EXPORT(fh_op_r)
uint32_t fh_op_r(uint32_t gray, uint32_t gray_length, uint32_t width, uint32_t height, uint32_t radius, uint32_t out);

// ---- Standard curves ----------------------------------------------------------------------------------
// Reals in these records are IEEE 754 double precision (8 bytes, little-endian), so that a curve passes
// from fh_op_fit to fh_op_invert without rounding; offsets are in bytes. A value that does not apply is
// the quiet NaN 7FF8000000000000 (hexadecimal).
//
// Models (the `model` argument of fh_op_fit; any other value is refused):
//   0 linear                y = slope · x + intercept
//   1 linear through origin y = slope · x
//   2 four-parameter logistic (4PL)
//                           y = d + (a − d) / (1 + (x / c)^b), with b > 0 and c > 0: a is the signal at
//                           concentration 0, d the signal approached at infinite concentration, c the
//                           concentration whose signal lies half-way between a and d (the inflection
//                           point on a logarithmic concentration axis), b the steepness.
//                           A falling curve (competitive assay) has a > d.
// x is the concentration, y the background-corrected signal. Every fit is unweighted least squares in y.
//
// Fit statuses (curve record, offset 0):
//   0 fitted
//   1 too few standards: fewer than 2 distinct concentrations for the linear models (also through the
//     origin, whose R² needs two), fewer than 4 for the 4PL; an empty list
//   2 a concentration or a signal is NaN or infinite
//   3 a concentration outside the model's domain: negative (linear models), zero or negative (4PL, whose
//     concentration axis is logarithmic)
//   4 flat: every signal is equal (4PL: every concentration's mean signal is equal)
//   5 not monotone (4PL): ordered by concentration, the mean signals per concentration end where they
//     began, or step against the overall direction by more than a tenth of their span
//   6 no fit: the 4PL did not converge (see fh_op_fit), or the sums overflowed
// The checks run in the order 2, 3, 1, 4, 5, then the fit (6); the first that applies is reported.
//
// fh_op_fit(standards, standards_length, model, out, out_capacity) → bytes written (80 + 8·n) or 0.
// Fits the standard curve of n standards.
//   Standards record, exactly 4 + 16·n bytes:
//     0        u32  n
//     4 + 16k  f64  concentration of standard k
//     12 + 16k f64  signal of standard k
//   Curve record (result), exactly 80 + 8·n bytes:
//     0        u32  status (above)
//     4        u32  model (as requested)
//     8        u32  n
//     12       u32  iterations: accepted Levenberg–Marquardt steps (4PL; also when it failed), else 0
//     16       f64  linear models: slope;         4PL: a
//     24       f64  linear models: intercept (0 through the origin); 4PL: b
//     32       f64  linear models: NaN;           4PL: c
//     40       f64  linear models: NaN;           4PL: d
//     48       f64  R² = 1 − SSres / SStot, SStot = Σ (y − mean y)² for every model (so it can be negative
//                   for a poor fit through the origin)
//     56       f64  lowest signal among the standards
//     64       f64  highest signal among the standards
//     72       f64  SSres, the sum of squared residuals
//     80 + 8k  f64  residual of standard k: observed − fitted signal, in the order of the standards
//   Unless the status is 0, every real of the record (parameters, R², signals, SSres, residuals) is NaN:
//   a failed fit yields no numbers.
//   4PL method: Levenberg–Marquardt on (a, b, ln c, d) with Marquardt's scaling and Nielsen's damping
//   update. Start: for a series that rises with concentration, a 5 % of the signal span below the lowest
//   signal and d 5 % above the highest (a falling one the other way round), b and ln c from the
//   straight-line fit of ln((a − y) / (y − d)) against ln x. It has converged when a step moves a and d
//   by at most 1e-10 of their starting distance, b by at most 1e-10 · (1 + |b|) and ln c by at most
//   1e-10, or the fit is exact; if that takes more than 1,000 trial steps, or the result is not finite
//   numbers with b ≠ 0 and a ≠ d, the status is 6.
//   Returns 0, writing nothing, when: standards or out is 0; model > 2; standards_length is below 4 or
//   differs from 4 + 16·n; out_capacity < 80 + 8·n. Degenerate data are not refused: they give a status.
//
// fh_op_invert(curve, curve_length, samples, samples_length, out, out_capacity) → bytes written
// (4 + 16·m) or 0. Reads the concentration of m sample signals off a fitted curve.
//   curve: a curve record of fh_op_fit; its first 80 bytes are read (the residuals need not be passed).
//   Samples record, exactly 4 + 8·m bytes:
//     0        u32  m
//     4 + 8k   f64  signal of sample k
//   Concentrations record (result), exactly 4 + 16·m bytes:
//     0        u32  m
//     4 + 16k  f64  concentration of sample k, NaN when not invertible
//     12 + 16k u32  flags of sample k (bits):
//                     1 below: the signal is below the lowest signal of the standards
//                     2 above: the signal is above the highest signal of the standards
//                     4 not invertible: the curve never takes this signal at a finite concentration
//                       (4PL: signal at or beyond d, or beyond a; linear: slope 0); concentration NaN
//                     8 the signal is NaN or infinite; concentration NaN, no other flag
//     16 + 16k u32  0 (reserved)
//   Signals outside the standards' range keep their concentration read off the extended curve (an
//   extrapolation, flagged 1 or 2; a linear curve can give a negative one). A 4PL signal equal to a gives
//   0. Linear: x = (y − intercept) / slope; 4PL: x = c · ((a − y) / (y − d))^(1 / b).
//   Returns 0, writing nothing, when: curve, samples or out is 0; curve_length < 80; the curve's status
//   is not 0 or its model is unknown; samples_length is below 4 or differs from 4 + 8·m;
//   out_capacity < 4 + 16·m.
FH_EXPORT(fh_op_fit)
uint32_t fh_op_fit(uint32_t standards, uint32_t standards_length, uint32_t model, uint32_t out, uint32_t out_capacity);
FH_EXPORT(fh_op_invert)
uint32_t fh_op_invert(uint32_t curve, uint32_t curve_length, uint32_t samples, uint32_t samples_length, uint32_t out,
                      uint32_t out_capacity);

#ifdef __cplusplus
}
#endif
