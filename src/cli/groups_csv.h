// The desktop program's groups CSV: one line per replicate group of an analysed image, with its
// spread, its concentration read off the standard curve and its value relative to the control group.
#pragma once
#include <string>

#include "image_analysis.h"

namespace cli {

// The groups CSV text (without the byte-order mark the file starts with).
std::string groups_csv_text(const ImageAnalysis& analysis, const AssaySettings& assay);

}  // namespace cli
