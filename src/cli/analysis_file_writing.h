// Writing one analysis file (.maculon) per analysed image: the image's own bytes, its ROIs and the
// settings its numbers came from, and its CSV, as the desktop program saves them.
#pragma once
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "image_analysis.h"

namespace cli {

struct AnalysedFile {
  std::string name;                        // the image file's name
  std::span<const uint8_t> bytes;          // exactly as read
  const std::vector<GeometryStep>* geometry;  // the image actions applied after fitting
  const ImageAnalysis* analysis;
  const AssaySettings* assay;
  double default_radius;
  bool rolling_ball_radius_automatic;
};

// The settings as readable lines, "Name: value" each.
std::string settings_text(const AnalysedFile& file);

// The analysis document (analysis.json) of the one image, saved at `saved_at` (ISO 8601 UTC).
std::string analysis_document(const AnalysedFile& file, const std::string& saved_at);

// Writes the analysis file at `path`; never replaces an existing file unless `replace`. Throws InputError.
void write_analysis_file(const std::filesystem::path& path, const AnalysedFile& file, bool replace);

}  // namespace cli
