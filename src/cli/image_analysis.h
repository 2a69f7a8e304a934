// One image analysed as the desktop program analyses it: decoded, fitted, cropped and (at 16 bits) turned
// as the layout says, converted to grey, its polarity decided, and its ROIs quantified.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine_calls.h"
#include "layout.h"

namespace cli {

struct ImageAnalysis {
  uint32_t width = 0, height = 0;  // of the working image
  int depth = 8;
  Polarity polarity = Polarity::dark_on_light;
  bool polarity_weak = false;  // the membrane rule decided with weak evidence
  QuantSettings settings;
  std::vector<Roi> rois;
  std::vector<RoiResult> results;        // one per ROI, in list order
  std::vector<uint64_t> pixel_counts;    // per ROI, the pixels its disc covers
};

// Analyses the file's bytes with the layout. Throws InputError when the image cannot be analysed.
ImageAnalysis analyse_image(std::span<const uint8_t> file_bytes, const Layout& layout);

}  // namespace cli
