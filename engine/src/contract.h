// The engine's call interface: every operation, every code and every record layout.
//
// The engine is a module that imports nothing. It shares one thing with its caller: engine memory, one
// byte array addressed by unsigned 32-bit offsets that grows in pages of 65,536 bytes and never shrinks
// (growth may move it as the caller sees it). Every operation takes and returns 32-bit integers only.
//
// Conventions every operation follows:
//  - A buffer travels as an offset into engine memory plus a length in bytes; offset 0 means "no buffer".
//  - Validation comes first: a required offset of 0, a buffer reaching past the end of memory, or a raster
//    length that is not exactly its pixel count times its bytes per pixel (formed without overflow) makes
//    the operation return 0 and write nothing (`fh_op_p` and `fh_op_t` answer their own defaults).
//  - Inputs are never modified.
//  - Operations without a capacity argument write exactly their stated number of bytes at `out`; the
//    caller supplies a block at least that large.
//  - Operations with a capacity argument copy the result to `out` only when its length is at most the
//    capacity; otherwise they write nothing and return 0. A result is never cut short.
//  - Every result is assembled whole in working memory before it is moved to `out`, so the caller's
//    range may lie anywhere in memory, over one of the operation's own inputs or over free memory, and
//    the result still arrives as it would in a block of its own.
//  - Working memory comes from the block allocator and is released before the operation returns. When it
//    cannot be had, the operation fails as a whole: the module traps, the native library throws
//    `engine::OutOfWorkingMemory`.
//  - Operations are synchronous, not reentrant, and depend only on their arguments and input bytes.
//  - Records are little-endian; reals in records are IEEE 754 single precision.
#pragma once
#include <stdint.h>

#if defined(__wasm__)
#define FH_EXPORT(name) __attribute__((export_name(#name)))
#else
#define FH_EXPORT(name)
#endif

namespace fh {

// The interface version that `fh_op_v` reports.
constexpr uint32_t kInterfaceVersion = 1;

// ---------------------------------------------------------------------------------------------
// Codes.

// Which way the spots differ from the membrane. Operations read 0 as dark-on-light and every other
// value as light-on-dark.
enum Polarity : uint32_t {
  kDarkOnLight = 0,  // dark spots on a light membrane
  kLightOnDark = 1,  // light spots on a dark membrane
};

// Added to the polarity that `fh_op_membrane_polarity` answers when the evidence for it is weak.
constexpr uint32_t kWeakEvidence = 2;

// Threshold methods. `fh_op_t` knows 0 … 3 only; `fh_op_d` reads 4 as adaptive and every value other
// than 1 … 4 as Otsu.
enum ThresholdMethod : uint32_t {
  kOtsu = 0,
  kTriangle = 1,
  kIsoData = 2,
  kLi = 3,
  kAdaptive = 4,  // detection only: a local mean instead of a global level
};

// What quantification reports as optical density. Every value other than 1 means grayscale.
enum QuantMode : uint32_t {
  kGrayscale = 0,  // optical density not computed
  kOpticalDensity = 1,
};

// How quantification finds each ROI's background. Every other value gives every ROI a background of 0.
enum BackgroundMethod : uint32_t {
  kAnnular = 0,      // the median of the ring r < d ≤ 2r around the ROI
  kRollingBall = 1,  // the mean of the rolling-ball background image over the ROI's disc
};

// The order of the colour channels of a picture read by `fh_op_g8` and `fh_op_g_ordered`.
enum ChannelOrder : uint32_t {
  kRedFirst = 0,   // R, G, B (and alpha)
  kBlueFirst = 1,  // B, G, R (and alpha), as web views often hold decoded pictures
};

// The `type` field of a result record: the engine always writes kSample.
enum RoiType : uint32_t { kSample = 0 };

// Standard-curve models of `fh_op_fit`; x is the concentration, y the background-corrected signal.
enum CurveModel : uint32_t {
  kLinear = 0,               // y = slope · x + intercept
  kLinearThroughOrigin = 1,  // y = slope · x
  kLogistic = 2,             // four-parameter logistic: y = d + (a − d) / (1 + (x / c)^b), b > 0, c > 0
};
constexpr uint32_t kCurveModelCount = 3;

// The status of a fitted curve. `fh_op_fit` checks in the order kNotFinite, kConcentrationOutOfDomain,
// kTooFewStandards, kFlatSignals, kNotMonotone, then fits; the first that applies is reported.
enum FitStatus : uint32_t {
  kFitted = 0,
  kTooFewStandards = 1,           // fewer than 2 distinct concentrations (kLogistic: 4); an empty list
  kNotFinite = 2,                 // a concentration or signal is NaN or infinite
  kConcentrationOutOfDomain = 3,  // negative (linear models), zero or negative (kLogistic: log axis)
  kFlatSignals = 4,               // every signal equal (kLogistic: every concentration's mean signal)
  kNotMonotone = 5,               // kLogistic: ordered by concentration, the mean signals end where they
                                  // began or step back by more than a tenth of their span
  kNotConverged = 6,              // kLogistic: no minimum within the step limit; or the sums overflowed
};

// Flags of one sample read off a curve by `fh_op_invert` (bits).
enum InversionFlag : uint32_t {
  kBelowStandards = 1,   // signal below the lowest signal of the standards (concentration extrapolated)
  kAboveStandards = 2,   // signal above the highest signal of the standards (concentration extrapolated)
  kNotInvertible = 4,    // the curve never takes this signal at a finite concentration; concentration NaN
  kSignalNotFinite = 8,  // the signal is NaN or infinite; concentration NaN, no other flag
};

// The optical density of a record for which it is not computed: this quiet NaN.
constexpr uint32_t kNotComputedBits = 0x7FC00000u;

// ---------------------------------------------------------------------------------------------
// Records. Offsets are in bytes from the start of the record or list.

// A list of records: an unsigned 32-bit count n at offset 0, then n records of one size, no trailer.
namespace list {
constexpr uint32_t kCount = 0;
constexpr uint32_t kFirstRecord = 4;
}  // namespace list

// The version record written by `fh_op_v`: one unsigned 32-bit integer.
namespace version_record {
constexpr uint32_t kVersion = 0;
constexpr uint32_t kBytes = 4;
}  // namespace version_record

// A spot found by `fh_op_d`, and an ROI sent to `fh_op_q`: the same shape. Ids of detections run
// 1 … n in record order; ROI ids come back as received.
namespace circle_record {
constexpr uint32_t kId = 0;      // unsigned 32-bit
constexpr uint32_t kCx = 4;      // real: centre column, image pixels
constexpr uint32_t kCy = 8;      // real: centre row, image pixels
constexpr uint32_t kRadius = 12;  // real: image pixels
constexpr uint32_t kBytes = 16;
}  // namespace circle_record

// Quantification settings read by `fh_op_q`: only the first kBytes bytes are read.
namespace settings_record {
constexpr uint32_t kQuantMode = 0;              // unsigned 32-bit QuantMode
constexpr uint32_t kBackgroundMethod = 4;       // unsigned 32-bit BackgroundMethod
constexpr uint32_t kRollingBallRadius = 8;      // unsigned 32-bit pixels, read only for kRollingBall
constexpr uint32_t kSaturationWarnPercent = 12;  // real: percent of the ROI's pixels
constexpr uint32_t kBytes = 16;
}  // namespace settings_record

// The measurement of one ROI, written by `fh_op_q`.
namespace result_record {
constexpr uint32_t kId = 0;                  // unsigned 32-bit: the ROI's id as received
constexpr uint32_t kType = 4;                // unsigned 32-bit RoiType
constexpr uint32_t kMean = 8;                // real: mean level of the ROI's pixels
constexpr uint32_t kIntegratedDensity = 12;  // real: mean × pixel count
constexpr uint32_t kBackground = 16;         // real: background level
constexpr uint32_t kCorrected = 20;          // real: background-corrected signal, never negative
constexpr uint32_t kRelativePercent = 24;    // real: corrected in percent of the call's strongest
constexpr uint32_t kSaturated = 28;          // byte: 1 when the saturated share reaches the warning level
constexpr uint32_t kSaturatedPadding = 29;   // kSaturatedPaddingBytes zero bytes
constexpr uint32_t kSaturatedPaddingBytes = 3;
constexpr uint32_t kSaturatedPercent = 32;  // real: percent of the ROI's pixels at the top level
constexpr uint32_t kRawIntDen = 36;         // real: sum of the ROI's levels
constexpr uint32_t kCtcf = 40;              // real: sum − pixel count × background
constexpr uint32_t kOd = 44;                // real: optical density, or kNotComputedBits
constexpr uint32_t kReserved = 48;          // kReservedBytes zero bytes
constexpr uint32_t kReservedBytes = 8;
constexpr uint32_t kBytes = 56;
}  // namespace result_record

// Standard curves: reals in these records are IEEE 754 double precision (8 bytes), so that a curve passes
// from `fh_op_fit` to `fh_op_invert` without rounding. A value that does not apply is a quiet NaN.

// One standard in the list that `fh_op_fit` reads.
namespace standard_record {
constexpr uint32_t kConcentration = 0;  // double
constexpr uint32_t kSignal = 8;         // double
constexpr uint32_t kBytes = 16;
}  // namespace standard_record

// The fitted curve written by `fh_op_fit`: a header of kHeaderBytes, then one residual per standard.
// Unless the status is kFitted, every real in it is NaN: a failed fit yields no numbers.
namespace curve_record {
constexpr uint32_t kStatus = 0;      // unsigned 32-bit FitStatus
constexpr uint32_t kModel = 4;       // unsigned 32-bit CurveModel, as requested
constexpr uint32_t kCount = 8;       // unsigned 32-bit: number of standards n
constexpr uint32_t kIterations = 12;  // unsigned 32-bit: accepted Levenberg–Marquardt steps (kLogistic)
constexpr uint32_t kParameters = 16;  // 4 doubles: slope, intercept, NaN, NaN (linear); a, b, c, d (kLogistic)
constexpr uint32_t kParameterCount = 4;
constexpr uint32_t kRSquared = 48;  // double: 1 − SSres / SStot, SStot about the mean signal (every model)
constexpr uint32_t kLowestSignal = 56;   // double: lowest signal among the standards
constexpr uint32_t kHighestSignal = 64;  // double: highest signal among the standards
constexpr uint32_t kResidualSumOfSquares = 72;  // double: SSres
constexpr uint32_t kHeaderBytes = 80;
constexpr uint32_t kResidualBytes = 8;  // then per standard, in order: observed − fitted signal (double)
}  // namespace curve_record

// One sample signal in the list that `fh_op_invert` reads.
namespace sample_record {
constexpr uint32_t kSignal = 0;  // double
constexpr uint32_t kBytes = 8;
}  // namespace sample_record

// One sample's concentration in the list that `fh_op_invert` writes.
namespace concentration_record {
constexpr uint32_t kConcentration = 0;  // double: NaN when not invertible
constexpr uint32_t kFlags = 8;          // unsigned 32-bit InversionFlag bits
constexpr uint32_t kReserved = 12;      // unsigned 32-bit 0
constexpr uint32_t kBytes = 16;
}  // namespace concentration_record

}  // namespace fh

// ---------------------------------------------------------------------------------------------
// Operations.

extern "C" {

// Block allocator. A block of at least `size` bytes, 4-byte aligned, contents unspecified; 0 when `size`
// ≤ 0 or memory cannot grow far enough. Offset 0 is never a block.
FH_EXPORT(fh_op_alloc) uint32_t fh_op_alloc(int32_t size);

// Releases a block with the size it was requested with, for reuse. Does nothing when `offset` is 0 or
// `size` < 1, and ignores ranges that are not a live block.
FH_EXPORT(fh_op_free) void fh_op_free(uint32_t offset, int32_t size);

// Writes the version record (kInterfaceVersion) at `out` and returns its length, 4; 0 when `out` is 0.
FH_EXPORT(fh_op_v) uint32_t fh_op_v(uint32_t out);

// Grey conversion of an RGBA raster (4 bytes per pixel, alpha ignored): per pixel
// (299 R + 587 G + 114 B + 500) ÷ 1000. Writes width × height bytes at `out` and returns that count.
// Refuses (0): `rgba` or `out` 0, `rgba_length` ≠ 4 × width × height, no pixels.
FH_EXPORT(fh_op_g) uint32_t fh_op_g(uint32_t rgba, uint32_t rgba_length, uint32_t width, uint32_t height, uint32_t out);

// The grey raster of `fh_op_g` from four-byte pixels whose first three bytes are in `order` (a ChannelOrder):
// R, G, B or B, G, R; the fourth byte is ignored. Refuses (0) as `fh_op_g` does, and when `order` is not a
// ChannelOrder.
FH_EXPORT(fh_op_g_ordered)
uint32_t fh_op_g_ordered(uint32_t pixels, uint32_t pixels_length, uint32_t width, uint32_t height, uint32_t order,
                         uint32_t out);

// Polarity of a grey raster: compares the integer means of the border band (a tenth of the shorter side,
// at least 1 pixel) and of the interior; returns kLightOnDark when the border mean is at most the
// interior mean, else kDarkOnLight. Answers kDarkOnLight for `gray` 0, a length ≠ width × height, or no
// pixels.
FH_EXPORT(fh_op_p) uint32_t fh_op_p(uint32_t gray, uint32_t gray_length, uint32_t width, uint32_t height);

// Polarity of a photographed or scanned membrane, right where a surround, vignetting, gradients, noise or
// specks fool the border rule of `fh_op_p`. On a copy reduced to at most 256 pixels a side, candidates for
// the membrane are the highest peaks of the grey histogram; each is taken as the largest connected region
// of its levels, and the one enclosing the most dot-sized regions is the membrane. The regions it encloses
// vote with their summed deviation from the membrane level: darker gives kDarkOnLight, lighter
// kLightOnDark. Answers that polarity, plus kWeakEvidence when the winning side has fewer than two dots
// or less than three times the other side's weight. With nothing enclosed at all the answer is
// kDarkOnLight for a membrane level of 128 or more, else kLightOnDark, always weak.
// Answers kDarkOnLight + kWeakEvidence for `gray` 0, a length ≠ width × height, or no pixels.
FH_EXPORT(fh_op_membrane_polarity)
uint32_t fh_op_membrane_polarity(uint32_t gray, uint32_t gray_length, uint32_t width, uint32_t height);

// The level 0 … 255 that a global threshold method (kOtsu … kLi) chooses for `gray_length` grey bytes.
// Answers 128 for `gray` 0, a length of 0, or any other method code (kAdaptive included).
FH_EXPORT(fh_op_t) uint32_t fh_op_t(uint32_t gray, uint32_t gray_length, uint32_t method);

// The 3 × 3 opening of a byte mask (every nonzero byte is foreground): writes width × height bytes of 0 or
// 255 at `out` and returns that count. The one-pixel frame, and all of a raster narrower or lower than 3,
// is 0. Refuses (0): `mask` or `out` 0, `mask_length` ≠ width × height, no pixels.
FH_EXPORT(fh_op_m) uint32_t fh_op_m(uint32_t mask, uint32_t mask_length, uint32_t width, uint32_t height, uint32_t out);

// Spot detection on a grey raster: smoothing, binarisation (a global method's level shifted by the
// sensitivity, or kAdaptive's local mean), opening, labelling of 4-connected components, and filtering by
// area and circularity. `sensitivity_bits` is the bit pattern of a single-precision sensitivity.
// Result: a list of circle_record (count, then one record per spot, in the row-major order of each spot's
// first pixel) of 4 + 16 n bytes; returns its length. A raster without pixels gives the empty list.
// Refuses (0): `gray` or `out` 0, `gray_length` ≠ width × height, result longer than `out_capacity`.
FH_EXPORT(fh_op_d)
uint32_t fh_op_d(uint32_t gray, uint32_t gray_length, uint32_t width, uint32_t height, uint32_t sensitivity_bits,
                 uint32_t polarity, uint32_t method, uint32_t out, uint32_t out_capacity);

// Quantification of the ROIs of a list of circle_record (`rois_length` exactly 4 + 16 n) on a grey raster,
// with a settings_record and a polarity. Result: a list of result_record, one per ROI in list order, of
// 4 + 56 n bytes; returns its length. With kRollingBall the background image is that of `fh_op_r`'s
// algorithm with the cap pressed from above for kDarkOnLight.
// Refuses (0): any of `gray`, `rois`, `settings`, `out` 0; `gray_length` ≠ width × height; `rois_length`
// < 4 or ≠ 4 + 16 × its count; `settings_length` < 16; 4 + 56 n > `out_capacity`.
FH_EXPORT(fh_op_q)
uint32_t fh_op_q(uint32_t gray, uint32_t gray_length, uint32_t width, uint32_t height, uint32_t rois,
                 uint32_t rois_length, uint32_t settings, uint32_t settings_length, uint32_t polarity, uint32_t out,
                 uint32_t out_capacity);

// The grey raster minus its rolling-ball background of the given radius (the cap rolled under the
// surface), each value limited to 0 … 255 and rounded half away from zero: writes width × height bytes at
// `out` and returns that count. Radius 0 or no pixels writes zeros.
// Refuses (0): `gray` or `out` 0, `gray_length` ≠ width × height.
FH_EXPORT(fh_op_r)
uint32_t fh_op_r(uint32_t gray, uint32_t gray_length, uint32_t width, uint32_t height, uint32_t radius, uint32_t out);

// ---------------------------------------------------------------------------------------------
// 16-bit rasters. A 16-bit grey raster holds width × height levels 0 … 65535, two bytes each,
// little-endian, row-major from the top row. These operations are those above with the same records,
// codes and algorithms, measured in 16-bit levels: the top level is 65535 in place of 255 (saturation, and
// the optical density log10(65535 / mean)), and the rolling ball's paraboloid is 257 times as high,
// (dx² + dy²) × 257 / 2R, so that a raster whose levels are 257 times those of an 8-bit raster gets a
// background, and every level-valued field, 257 times as large (to single-precision rounding) and the
// same optical density, relative and saturated percentages.

// `fh_op_q` on a 16-bit raster. Refuses (0) as `fh_op_q`, with `gray_length` ≠ 2 × width × height.
FH_EXPORT(fh_op_q16)
uint32_t fh_op_q16(uint32_t gray, uint32_t gray_length, uint32_t width, uint32_t height, uint32_t rois,
                   uint32_t rois_length, uint32_t settings, uint32_t settings_length, uint32_t polarity, uint32_t out,
                   uint32_t out_capacity);

// `fh_op_r` on a 16-bit raster: writes width × height 16-bit levels (2 × width × height bytes) at `out`,
// each limited to 0 … 65535, and returns that byte count. Refuses (0) as `fh_op_r`, with `gray_length`
// ≠ 2 × width × height.
FH_EXPORT(fh_op_r16)
uint32_t fh_op_r16(uint32_t gray, uint32_t gray_length, uint32_t width, uint32_t height, uint32_t radius,
                   uint32_t out);

// ---------------------------------------------------------------------------------------------
// Pictures before they become grey rasters. A picture holds width × height pixels of `channels` (1 … 4)
// interleaved channels of `bytes_per_channel` (1, or 2 little-endian) bytes each, row-major from the top
// row; channel meanings do not matter to `fh_op_resample`.

// Resamples a picture to new_width × new_height by area averaging, each channel on its own: a target pixel
// is the mean of the source picture over the target pixel's area, each source pixel weighted by the area
// it shares with it. Exactly: along an axis of n source and m target pixels, source pixel i covers
// [i·m, (i + 1)·m) and target pixel t covers [t·n, (t + 1)·n); the overlaps along x and y multiply to
// integer weights summing to width × height, the weighted sum S is formed exactly, and the level is
// floor((2 S + width × height) / (2 × width × height)), the mean rounded to nearest with halves upwards.
// Writes new_width × new_height × channels × bytes_per_channel bytes at `out`, in the same layout, and
// returns that count. (Fitting a picture to at most M pixels a side: when its width w or height h
// exceeds M, f = min(M / w, M / h) in double precision and the new size is round(w·f) × round(h·f),
// halves upwards.)
// Refuses (0): `pixels` or `out` 0; channels outside 1 … 4; bytes_per_channel not 1 or 2; no pixels in
// either size; `pixels_length` ≠ width × height × channels × bytes_per_channel.
FH_EXPORT(fh_op_resample)
uint32_t fh_op_resample(uint32_t pixels, uint32_t pixels_length, uint32_t width, uint32_t height, uint32_t channels,
                        uint32_t bytes_per_channel, uint32_t new_width, uint32_t new_height, uint32_t out);

// The 16-bit grey raster of a picture of 16-bit channels: with 3 or 4 channels (R, G, B and an ignored
// alpha) each level is the luma 0.299 R + 0.587 G + 0.114 B in double precision, added in that order and
// rounded to nearest with halves upwards; with 1 or 2 channels (grey and an ignored alpha) it is the grey
// channel itself, which is what those weights give for R = G = B. Writes 2 × width × height bytes at `out`
// and returns that count.
// Refuses (0): `pixels` or `out` 0; channels outside 1 … 4; no pixels; `pixels_length`
// ≠ 2 × channels × width × height.
FH_EXPORT(fh_op_g16)
uint32_t fh_op_g16(uint32_t pixels, uint32_t pixels_length, uint32_t width, uint32_t height, uint32_t channels,
                   uint32_t out);

// The same grey raster of a picture of 8-bit channels: 8-bit levels by the same rule, which for RGB is not
// that of `fh_op_g` (integer weights) at exact halves. With 3 or 4 channels, `order` (a ChannelOrder) says
// whether they are R, G, B or B, G, R. Writes width × height bytes at `out` and returns that count.
// Refuses (0): `pixels` or `out` 0; channels outside 1 … 4; `order` not a ChannelOrder; no pixels;
// `pixels_length` ≠ channels × width × height.
FH_EXPORT(fh_op_g8)
uint32_t fh_op_g8(uint32_t pixels, uint32_t pixels_length, uint32_t width, uint32_t height, uint32_t channels,
                  uint32_t order, uint32_t out);

// Fits a standard curve (a CurveModel) to a list of standard_record by unweighted least squares in the
// signal. Result: a curve_record of kHeaderBytes + 8 n bytes; returns its length. Degenerate standards are
// not refused: they give a FitStatus other than kFitted and NaN for every real.
// kLogistic: Levenberg–Marquardt on (a, b, ln c, d) with Marquardt's scaling and Nielsen's damping update.
// Start: for a series rising with concentration, a 5 % of the signal span below the lowest signal and d
// 5 % above the highest (a falling one the other way round), b and ln c from the straight-line fit of
// ln((a − y) / (y − d)) against ln x. Converged when a step moves a and d by at most 1e-10 of their
// starting distance, b by at most 1e-10 · (1 + |b|) and ln c by at most 1e-10, or the fit is exact; more
// than 1,000 trial steps, or a result that is not finite with b ≠ 0 and a ≠ d, gives kNotConverged. A
// fit ending with b < 0 is reported as the same curve with b > 0.
// Refuses (0): `standards` or `out` 0; `model` ≥ kCurveModelCount; `standards_length` below 4 or not
// 4 + 16 n; `out_capacity` below the result's length.
FH_EXPORT(fh_op_fit)
uint32_t fh_op_fit(uint32_t standards, uint32_t standards_length, uint32_t model, uint32_t out, uint32_t out_capacity);

// Reads the concentration of each sample of a list of sample_record off a fitted curve (the first
// kHeaderBytes of a curve_record; the residuals need not be passed). Result: a list of
// concentration_record, one per sample in order, of 4 + 16 m bytes; returns its length. Signals outside the
// standards' range keep the concentration read off the extended curve, flagged kBelowStandards or
// kAboveStandards (a linear curve can give a negative one). Linear: x = (y − intercept) / slope;
// kLogistic: x = c · ((a − y) / (y − d))^(1 / b), and a signal equal to a gives 0.
// Refuses (0): `curve`, `samples` or `out` 0; `curve_length` below kHeaderBytes; a curve whose status is
// not kFitted or whose model is unknown; `samples_length` below 4 or not 4 + 8 m; `out_capacity` below
// the result's length.
FH_EXPORT(fh_op_invert)
uint32_t fh_op_invert(uint32_t curve, uint32_t curve_length, uint32_t samples, uint32_t samples_length, uint32_t out,
                      uint32_t out_capacity);

}  // extern "C"
