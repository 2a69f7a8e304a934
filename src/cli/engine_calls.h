// The engine operations the analyser calls, through the native engine library and its memory: each
// input staged in an engine block, every block released when the call ends.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "layout.h"
#include "page_rules.h"

namespace cli {

// One result record as the page decodes it; `od` is NaN when not computed.
struct RoiResult {
  uint32_t id = 0;
  bool standard = false;
  float mean = 0, integrated_density = 0, background = 0, corrected = 0, relative_percent = 0;
  bool saturated = false;
  float saturated_percent = 0, raw_int_den = 0, ctcf = 0, od = 0;
};

struct QuantSettings {
  QuantMode quant_mode = QuantMode::grayscale;
  BackgroundMethod background = BackgroundMethod::annular;
  uint32_t rolling_ball_radius = 60;
  double saturation_warn_percent = 5;
};

struct PolarityVerdict {
  Polarity polarity;
  bool weak;
};

// The picture resampled to `size` by the engine's exact area averaging, at its own depth.
DecodedImage resampled(const DecodedImage& image, Size size);

// The 16-bit grey raster of a 16-bit picture: the engine's conversion with the page's weights.
GreyRaster grey_raster_16(const DecodedImage& image);

// A standard of the curve: its known amount and its background-corrected signal.
struct CurveStandard {
  double concentration;
  double signal;
};

// One signal read off a fitted curve; `concentration` is NaN where it cannot be read.
struct CurveReading {
  double concentration;
  bool below_standards, above_standards, not_invertible;
};

// The engine's fitted curve record of the standards, or none when the fit has no numbers (too few
// standards, flat or not monotone signals, no convergence).
std::optional<std::vector<uint8_t>> fitted_curve(const std::vector<CurveStandard>& standards, CurveModel model);

// Each signal read off a fitted curve record, in order.
std::vector<CurveReading> read_concentrations(const std::vector<uint8_t>& curve, const std::vector<double>& signals);

// The membrane rule's verdict on an 8-bit grey raster.
PolarityVerdict membrane_polarity(const GreyRaster& eight_bit);

// The results of the ROIs, in list order, measured at the raster's depth; empty when the engine
// refuses the call. Throws InputError when the engine runs out of working memory.
std::vector<RoiResult> quantify(const GreyRaster& raster, const std::vector<Roi>& rois, Polarity polarity,
                                const QuantSettings& settings);

}  // namespace cli
