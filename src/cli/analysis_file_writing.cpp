/*
 * Builds the contents of a .maculon archive for one analysed image and writes it with libzip. The
 * archive holds a JSON document describing the image, its geometry steps, settings, ROIs, assay
 * and results CSV, then a readable settings text, then the image bytes. The image entry is named
 * after the SHA-256 of the bytes plus the lowercased extension, and the document's "file" field
 * carries that same name. The archive is built at the OutputFile's staging path and committed only
 * after zip_close succeeds; a failure discards it and throws InputError.
 */
#include "analysis_file_writing.h"

#include <zip.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "contract.h"
#include "csv_writing.h"
#include "input_error.h"
#include "output_files.h"
#include "sha256.h"
#include "version.h"

namespace cli {
namespace {

using json = nlohmann::ordered_json;

// Returns the extension with its dot, lowercased, e.g. "Blot.TIF" gives ".tif". A name without an
// extension gives an empty string.
std::string lower_extension(const std::string& name) {
  std::string extension = std::filesystem::path(name).extension().string();
  for (char& character : extension) character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
  return extension;
}

// UTC with milliseconds and a trailing Z. The milliseconds are the epoch count modulo 1000 because
// time_t holds only whole seconds.
std::string now_iso8601() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc;
  gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(milliseconds));
  return text;
}

// Label, concentration and group appear only when set, so an absent value leaves no key at all
// rather than a null.
json roi_record(const Roi& roi) {
  json record = {{"id", roi.id}, {"cx", roi.cx}, {"cy", roi.cy}, {"radius", roi.radius},
                 {"type", roi.standard ? "standard" : "sample"}};
  if (roi.label) record["label"] = *roi.label;
  if (roi.concentration) record["concentration"] = *roi.concentration;
  if (roi.group) record["group"] = *roi.group;
  return record;
}

// A step with a crop becomes {"crop": {x, y, w, h}}, and any other step becomes a rotation in
// degrees. The steps keep their order.
json geometry_record(const std::vector<GeometryStep>& steps) {
  json list = json::array();
  for (const GeometryStep& step : steps) {
    if (step.crop) {
      json rect = {{"x", step.crop->x}, {"y", step.crop->y}, {"w", step.crop->w}, {"h", step.crop->h}};
      list.push_back(json{{"crop", rect}});
    } else {
      list.push_back(json{{"rotate", step.rotation_degrees}});
    }
  }
  return list;
}

void add_entry(zip_t* archive, const std::string& name, const std::string& content, bool compressed) {
  // Flag 0 leaves the buffer with the caller, so content must stay alive until the archive is
  // closed or discarded.
  zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
  const zip_int64_t index = source ? zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
  // A failed zip_file_add leaves the source owned by the caller, hence the free before throwing.
  if (index < 0) {
    zip_source_free(source);
    throw InputError(std::string("cannot add ") + name + " to the analysis file: " + zip_strerror(archive));
  }
  // The text entries are deflated, while the image bytes are stored as they are.
  zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), compressed ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
}

}  // namespace

std::string settings_text(const AnalysedFile& file) {
  const ImageAnalysis& analysis = *file.analysis;
  std::string text;
  const auto line = [&](const std::string& name, const std::string& value) { text += name + ": " + value + "\n"; };
  line("Image", file.name);
  line("Polarity", polarity_name(analysis.polarity));
  line("Background method", background_name(analysis.settings.background));
  line("Rolling-ball radius", std::to_string(analysis.settings.rolling_ball_radius) +
                                  (file.rolling_ball_radius_automatic ? " px (automatic)" : " px"));
  line("Quantification", quant_mode_name(analysis.settings.quant_mode));
  line("Saturation warning", "5 %");
  line("ROIs", std::to_string(analysis.rois.size()));
  return text;
}

std::string analysis_document(const AnalysedFile& file, const std::string& saved_at) {
  const ImageAnalysis& analysis = *file.analysis;
  // The hash names the image entry and is also saved in the document, so a stored image can later
  // be matched to files by content.
  const std::string sha256 = sha256_hex(file.bytes);
  json rois = json::array();
  for (const Roi& roi : analysis.rois) rois.push_back(roi_record(roi));
  const json image = {
      {"name", file.name},
      {"file", "images/" + sha256 + lower_extension(file.name)},
      {"sha256", sha256},
      {"byteLength", file.bytes.size()},
      {"geometry", geometry_record(*file.geometry)},
      {"settings",
       {{"polarity", polarity_name(analysis.polarity)},
        {"thresholdMethod", "otsu"},
        {"sensitivity", 1},
        {"enhanceFaint", true},
        {"margin", 0.05},
        {"defaultRadius", file.default_radius},
        {"backgroundMethod", background_name(analysis.settings.background)},
        {"rollingBallRadius", analysis.settings.rolling_ball_radius},
        {"rollingBallRadiusAuto", file.rolling_ball_radius_automatic},
        {"quantMode", quant_mode_name(analysis.settings.quant_mode)}}},
      {"rois", rois},
      {"assay",
       {{"unit", file.assay->unit},
        {"curveModel", curve_model_name(file.assay->curve_model)},
        {"cvLimitPercent", file.assay->cv_limit_percent},
        {"controlGroup", file.assay->control_group ? json(*file.assay->control_group) : json(nullptr)}}},
      {"resultsCsv", csv_text(analysis)},
  };
  const json document = {
      {"format", "maculon-analysis"},
      {"formatVersion", 1},
      {"application", {{"name", "Maculon"}, {"version", kVersion}}},
      {"engine", {{"interfaceVersion", fh::kInterfaceVersion}}},
      {"savedAt", saved_at},
      {"images", json::array({image})},
  };
  // Indented by two spaces. Invalid UTF-8 in names is replaced rather than making dump throw.
  return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

void write_analysis_file(const std::filesystem::path& path, const AnalysedFile& file, bool replace) {
  OutputFile output(path, replace);
  const std::string document = analysis_document(file, now_iso8601());
  const std::string settings = settings_text(file);
  const std::string image(file.bytes.begin(), file.bytes.end());
  int error = 0;
  // ZIP_TRUNCATE starts from an empty archive even when a staging file is already there.
  zip_t* archive = zip_open(output.staging_path().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw InputError(path.string() + ": cannot be written");
  try {
    add_entry(archive, "analysis.json", document, true);
    add_entry(archive, "settings.txt", settings, true);
    // The entry name is read back from the document, so it is exactly the path the document points
    // to.
    add_entry(archive, json::parse(document)["images"][0]["file"].get<std::string>(), image, false);
  } catch (...) {
    zip_discard(archive);
    throw;
  }
  // Buffered entries are written at close, so their errors surface here. The message is taken
  // before zip_discard frees the archive.
  if (zip_close(archive) != 0) {
    const std::string message = zip_strerror(archive);
    zip_discard(archive);
    throw InputError(path.string() + ": cannot be written: " + message);
  }
  // The output is committed only once a complete archive has been closed.
  output.commit();
}

}  // namespace cli
