/*
 * Formats an ImageAnalysis three ways: as the per-image CSV, as rows of the multi-image batch CSV
 * and as one JSON line per image. Labels and types come from the ROIs, looked up by result id.
 * Batch rows and JSON lines also pair results[k] with rois[k] and pixel_counts[k], so those
 * vectors must line up. The Label column appears only when some ROI has a non-empty label, and OD
 * only in OD mode. The single CSV decides this per image, the batch over all layouts.
 */
#include "csv_writing.h"

#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

#include "number_format.h"

namespace cli {
namespace {

// Labels by id (only non-empty ones) and types by id; of ROIs sharing an id the later one counts.
struct RowNames {
  std::map<uint32_t, std::string> labels;
  std::map<uint32_t, bool> standard;
};

RowNames row_names(const std::vector<Roi>& rois) {
  RowNames names;
  for (const Roi& roi : rois) {
    if (roi.label && !roi.label->empty()) names.labels[roi.id] = *roi.label;
    names.standard[roi.id] = roi.standard;
  }
  return names;
}

// E.g. without labels or OD:
// ROI,Type,Mean,Signal,IntDen,Background,Corrected,Relative%,RawIntDen,CTCF,Saturated%.
std::string header_fields(bool labels, bool od) {
  return std::string("ROI") + (labels ? ",Label" : "") + ",Type,Mean,Signal,IntDen,Background,Corrected,Relative%" +
         (od ? ",OD" : "") + ",RawIntDen,CTCF,Saturated%";
}

std::string row_fields(const RoiResult& result, const RowNames& names, bool labels, bool od) {
  std::string row = std::to_string(result.id);
  if (labels) {
    const auto label = names.labels.find(result.id);
    row += "," + (label == names.labels.end() ? std::string() : label->second);
  }
  const auto type = names.standard.find(result.id);
  // A result whose id matches no ROI keeps its own standard flag.
  const bool standard = type == names.standard.end() ? result.standard : type->second;
  row += standard ? ",standard" : ",sample";
  // The values follow the header's column order, and Signal and Corrected both take
  // result.corrected.
  for (const float value : {result.mean, result.corrected, result.integrated_density, result.background, result.corrected,
                            result.relative_percent}) {
    row += "," + format_number(value);
  }
  // A NaN OD gives an empty field rather than a number.
  if (od) row += "," + (std::isnan(result.od) ? std::string() : format_number(result.od));
  for (const float value : {result.raw_int_den, result.ctcf, result.saturated_percent}) row += "," + format_number(value);
  return row;
}

bool has_labels(const std::vector<Roi>& rois) {
  for (const Roi& roi : rois) {
    if (roi.label && !roi.label->empty()) return true;
  }
  return false;
}

}  // namespace

// Quotes only when the text holds a comma, a quote or a line break, and doubles any inner quotes,
// e.g. a"b,c becomes "a""b,c".
std::string quoted_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char character : text) quoted += character == '"' ? std::string("\"\"") : std::string(1, character);
  return quoted + "\"";
}

// One flag per result, in result order, using the same ROI-over-result rule as the Type column.
std::vector<bool> standard_rows(const ImageAnalysis& analysis) {
  const RowNames names = row_names(analysis.rois);
  std::vector<bool> rows;
  for (const RoiResult& result : analysis.results) {
    const auto type = names.standard.find(result.id);
    rows.push_back(type == names.standard.end() ? result.standard : type->second);
  }
  return rows;
}

// Rows are joined by newlines, with none after the last. Callers add the byte order mark.
std::string csv_text(const ImageAnalysis& analysis) {
  const RowNames names = row_names(analysis.rois);
  const bool labels = !names.labels.empty();
  const bool od = analysis.settings.quant_mode == QuantMode::od;
  std::string text = header_fields(labels, od);
  for (const RoiResult& result : analysis.results) text += "\n" + row_fields(result, names, labels, od);
  return text;
}

// A column is included when any one layout needs it.
BatchColumns batch_columns(const std::vector<const Layout*>& layouts) {
  BatchColumns columns;
  for (const Layout* layout : layouts) {
    columns.labels = columns.labels || has_labels(layout->rois);
    columns.od = columns.od || layout->settings.quant_mode == QuantMode::od;
  }
  return columns;
}

std::string batch_header(const BatchColumns& columns) {
  return "Image," + header_fields(columns.labels, columns.od) + ",CenterX,CenterY,Radius,Pixels\n";
}

std::string batch_rows(const std::string& image_name, const ImageAnalysis& analysis, const BatchColumns& columns) {
  const RowNames names = row_names(analysis.rois);
  const bool od = analysis.settings.quant_mode == QuantMode::od;
  std::string rows;
  for (std::size_t k = 0; k < analysis.results.size(); ++k) {
    // A copy, so clearing OD below leaves the analysis untouched.
    RoiResult result = analysis.results[k];
    if (!od) result.od = NAN;  // an image measured without OD leaves the batch's OD field empty
    const Roi& roi = analysis.rois[k];
    // Each row starts with the quoted image name, followed by the per-image fields, then the ROI's
    // centre, radius and pixel count.
    rows += quoted_field(image_name) + "," + row_fields(result, names, columns.labels, columns.od) + "," +
            format_number(roi.cx) + "," + format_number(roi.cy) + "," + format_number(roi.radius) + "," +
            std::to_string(analysis.pixel_counts[k]) + "\n";
  }
  return rows;
}

std::string json_line(const std::string& image_name, const ImageAnalysis& analysis) {
  using json = nlohmann::ordered_json;
  const RowNames names = row_names(analysis.rois);
  json rois = json::array();
  for (std::size_t k = 0; k < analysis.results.size(); ++k) {
    const RoiResult& result = analysis.results[k];
    const Roi& roi = analysis.rois[k];
    const auto label = names.labels.find(result.id);
    // at() throws when a result's id has no ROI, so every result id must appear among the ROIs.
    rois.push_back({{"id", result.id},
                    {"label", label == names.labels.end() ? json(nullptr) : json(label->second)},
                    {"type", names.standard.at(result.id) ? "standard" : "sample"},
                    {"cx", roi.cx},
                    {"cy", roi.cy},
                    {"radius", roi.radius},
                    {"pixels", analysis.pixel_counts[k]},
                    {"mean", result.mean},
                    {"signal", result.corrected},
                    {"intDen", result.integrated_density},
                    {"background", result.background},
                    {"relativePercent", result.relative_percent},
                    {"od", std::isnan(result.od) ? json(nullptr) : json(result.od)},
                    {"rawIntDen", result.raw_int_den},
                    {"ctcf", result.ctcf},
                    {"saturatedPercent", result.saturated_percent},
                    {"saturated", result.saturated}});
  }
  const json line = {{"image", image_name},
                     {"status", "ok"},
                     {"width", analysis.width},
                     {"height", analysis.height},
                     {"depth", analysis.depth},
                     {"polarity", polarity_name(analysis.polarity)},
                     {"polarityWeak", analysis.polarity_weak},
                     {"backgroundMethod", background_name(analysis.settings.background)},
                     {"rollingBallRadius", analysis.settings.rolling_ball_radius},
                     {"quantMode", quant_mode_name(analysis.settings.quant_mode)},
                     {"rois", rois}};
  // Compact, one object per line. Invalid UTF-8 is replaced rather than making dump throw.
  return line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

// The same line shape, with status "failed" and the error message in place of the measurements.
std::string json_failure_line(const std::string& image_name, const std::string& message) {
  const nlohmann::ordered_json line = {{"image", image_name}, {"status", "failed"}, {"error", message}};
  return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace cli
