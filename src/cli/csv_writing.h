// The texts written for analysed images: the desktop program's single-image CSV, the combined batch
// CSV, and one JSON line per image for machines.
#pragma once
#include <string>
#include <vector>

#include "image_analysis.h"

namespace cli {

inline constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";

// The single-image CSV text (without the byte-order mark the file starts with): the header, then one
// line per result, fields never quoted, lines separated by line feeds and none after the last.
std::string csv_text(const ImageAnalysis& analysis);

// A text field quoted as RFC 4180 says when it holds a comma, a double quote or a line break, its
// quotes doubled; as it is otherwise.
std::string quoted_field(const std::string& text);

// Per result row, whether it is a standard: the type of the ROI with the row's id (of ROIs sharing
// an id the later one), or the engine's when no ROI has it.
std::vector<bool> standard_rows(const ImageAnalysis& analysis);

// Which optional columns a batch CSV has: those any of its layouts calls for.
struct BatchColumns {
  bool labels = false;
  bool od = false;
};
BatchColumns batch_columns(const std::vector<const Layout*>& layouts);

// The batch CSV's header line: "Image", the single-image columns, then the ROI's centre, radius and
// pixel count.
std::string batch_header(const BatchColumns& columns);

// The batch CSV's lines for one image, each ending in a line feed.
std::string batch_rows(const std::string& image_name, const ImageAnalysis& analysis, const BatchColumns& columns);

// One JSON line (with its line feed) for an analysed image, and for an image that failed.
std::string json_line(const std::string& image_name, const ImageAnalysis& analysis);
std::string json_failure_line(const std::string& image_name, const std::string& message);

}  // namespace cli
