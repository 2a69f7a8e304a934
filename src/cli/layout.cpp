/*
 * Reads ROI layouts from two kinds of file: template JSON files (one record or a list) and ZIP
 * analysis files whose analysis.json describes each stored image. Template records are screened by
 * is_template and is_roi, and in a list an unusable record is skipped. Analysis records are read
 * strictly: a missing or malformed member raises an InputError that names the image record and the
 * member. read_analysis_file returns only the records; read_stored_image opens the archive again
 * to fetch one image's bytes and checks them against the digest in its record.
 */
#include "layout.h"

#include <zip.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "input_error.h"
#include "sha256.h"

namespace cli {
namespace {

using nlohmann::json;

// Only a formatVersion above this value is refused; any version at or below it is read the same
// way.
constexpr int kAnalysisFormatVersion = 1;

// NaN and infinities fail. A string holding digits fails is_number first, so get<double> is only
// reached for numbers.
bool is_finite_number(const json& value) { return value.is_number() && std::isfinite(value.get<double>()); }

constexpr std::size_t kMaxTemplateRois = 1024;  // as many as auto-detection places

// Zero fails as well as negatives.
bool is_positive_number(const json& value) { return is_finite_number(value) && value.get<double>() > 0; }

// A usable ROI record of the page: a finite id and centre, a positive radius, a known type, a text
// label if any, a known amount that is not negative and a non-empty group name if any.
bool is_roi(const json& value) {
  if (!value.is_object()) return false;
  for (const char* field : {"id", "cx", "cy"}) {
    if (!value.contains(field) || !is_finite_number(value[field])) return false;
  }
  if (!value.contains("radius") || !is_positive_number(value["radius"])) return false;
  // Comparing a non-string value with these strings is simply unequal, so a numeric type also
  // fails.
  if (!value.contains("type") || (value["type"] != "sample" && value["type"] != "standard")) return false;
  // A present concentration must be finite and zero or more; -1 or a text makes the whole ROI
  // unusable.
  if (value.contains("concentration") && !(is_finite_number(value["concentration"]) && value["concentration"].get<double>() >= 0)) {
    return false;
  }
  if (value.contains("group") && !(value["group"].is_string() && !value["group"].get<std::string>().empty())) return false;
  return !value.contains("label") || value["label"].is_string();
}

// Strips leading and trailing ASCII whitespace; a name of only spaces trims to "" and counts as
// missing.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

// A usable template: a name, at most 1,024 usable ROIs, a positive default radius, a creation time.
bool is_template(const json& value) {
  if (!value.is_object()) return false;
  if (!value.contains("name") || !value["name"].is_string() || trimmed(value["name"].get<std::string>()).empty()) {
    return false;
  }
  // A record with more than 1,024 ROIs is rejected whole rather than cut short.
  if (!value.contains("rois") || !value["rois"].is_array() || value["rois"].size() > kMaxTemplateRois) return false;
  // A single unusable ROI makes the whole template unusable.
  for (const json& roi : value["rois"]) {
    if (!is_roi(roi)) return false;
  }
  return value.contains("defaultRadius") && is_positive_number(value["defaultRadius"]) && value.contains("createdAt") &&
         is_finite_number(value["createdAt"]);
}

// Expects a record already accepted by is_roi, so each get<> matches its type. The record's own id
// is ignored in favour of `id`, and fields it lacks keep Roi's defaults.
Roi roi_from(const json& record, uint32_t id) {
  Roi roi;
  roi.id = id;
  roi.cx = record["cx"].get<double>();
  roi.cy = record["cy"].get<double>();
  roi.radius = record["radius"].get<double>();
  roi.standard = record["type"] == "standard";
  if (record.contains("label")) roi.label = record["label"].get<std::string>();
  if (record.contains("concentration")) roi.concentration = record["concentration"].get<double>();
  if (record.contains("group")) roi.group = record["group"].get<std::string>();
  return roi;
}

// The assay settings a stored record's "assay" member gives: each member missing or not valid takes its
// default, as the page reads them.
AssaySettings assay_from(const json& record) {
  AssaySettings assay;
  if (!record.contains("assay") || !record["assay"].is_object()) return assay;
  const json& stored = record["assay"];
  if (stored.contains("unit") && stored["unit"].is_string()) assay.unit = stored["unit"].get<std::string>();
  // An unknown model name leaves the default curve model.
  const std::map<std::string, CurveModel> models = {{"linear", CurveModel::linear},
                                                    {"linear-through-origin", CurveModel::linear_through_origin},
                                                    {"four-parameter-logistic", CurveModel::four_parameter_logistic}};
  if (stored.contains("curveModel") && stored["curveModel"].is_string()) {
    const auto model = models.find(stored["curveModel"].get<std::string>());
    if (model != models.end()) assay.curve_model = model->second;
  }
  // A negative or non-finite limit is ignored and the default kept.
  if (stored.contains("cvLimitPercent") && is_finite_number(stored["cvLimitPercent"]) && stored["cvLimitPercent"].get<double>() >= 0) {
    assay.cv_limit_percent = stored["cvLimitPercent"].get<double>();
  }
  // An empty control group is ignored like a missing one.
  if (stored.contains("controlGroup") && stored["controlGroup"].is_string() && !stored["controlGroup"].get<std::string>().empty()) {
    assay.control_group = stored["controlGroup"].get<std::string>();
  }
  return assay;
}

// Any parse error becomes an InputError such as "the template file is not valid JSON".
json parsed(const std::string& text, const std::string& what) {
  try {
    return json::parse(text);
  } catch (const json::exception&) {
    throw InputError(what + " is not valid JSON");
  }
}

// The whole file is read as bytes; an empty file yields "" and then fails later as invalid JSON.
std::string file_text(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  if (!stream) throw InputError("cannot be read");
  std::ostringstream text;
  text << stream.rdbuf();
  if (stream.bad()) throw InputError("cannot be read");
  return text.str();
}

// ---------------------------------------------------------------------------------------------
// Analysis files.

struct ZipCloser {
  // zip_discard closes the archive without writing anything back.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ZipCloser>;

Archive open_archive(const std::filesystem::path& file) {
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) throw InputError("is not an analysis file (not a readable ZIP archive)");
  return Archive(archive);
}

// `missing` is the message used when the entry is absent, has no known size or cannot be opened; a
// short read reports the entry as damaged instead.
std::vector<uint8_t> entry_bytes(zip_t* archive, const std::string& name, const std::string& missing) {
  zip_stat_t stat;
  if (zip_stat(archive, name.c_str(), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) throw InputError(missing);
  // zip_fclose runs on every exit, including the throw for a damaged entry.
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> entry(zip_fopen(archive, name.c_str(), 0), zip_fclose);
  if (!entry) throw InputError(missing);
  std::vector<uint8_t> bytes(stat.size);
  if (zip_fread(entry.get(), bytes.data(), bytes.size()) != static_cast<zip_int64_t>(bytes.size())) {
    throw InputError("the entry " + name + " is damaged");
  }
  return bytes;
}

// A record that is not an object is also reported as lacking the member.
const json& member(const json& record, const char* name, const std::string& where) {
  if (!record.is_object() || !record.contains(name)) throw InputError(where + " lacks \"" + name + "\"");
  return record[name];
}

std::string text_member(const json& record, const char* name, const std::string& where) {
  const json& value = member(record, name, where);
  if (!value.is_string()) throw InputError(where + ": \"" + name + "\" is not a text");
  return value.get<std::string>();
}

// A non-string or unlisted value throws with the value dumped as JSON, e.g. image record 1,
// settings: polarity has an unknown value "dark".
template <typename Enum>
Enum named_value(const json& value, const std::map<std::string, Enum>& names, const std::string& what) {
  if (value.is_string()) {
    const auto found = names.find(value.get<std::string>());
    if (found != names.end()) return found->second;
  }
  throw InputError(what + " has an unknown value " + value.dump());
}

// Unlike assay_from, every member read here is required, and a bad value fails the whole image
// instead of taking a default.
Settings settings_from(const json& record, const std::string& where) {
  const json& stored = member(record, "settings", where);
  const std::string in = where + ", settings";
  Settings settings;
  settings.polarity = named_value<Polarity>(member(stored, "polarity", in),
                                            {{"dark-on-light", Polarity::dark_on_light}, {"light-on-dark", Polarity::light_on_dark}},
                                            in + ": polarity");
  settings.background = named_value<BackgroundMethod>(
      member(stored, "backgroundMethod", in),
      {{"annular", BackgroundMethod::annular}, {"rolling-ball", BackgroundMethod::rolling_ball}}, in + ": backgroundMethod");
  settings.quant_mode = named_value<QuantMode>(member(stored, "quantMode", in),
                                               {{"grayscale", QuantMode::grayscale}, {"od", QuantMode::od}}, in + ": quantMode");
  const json& radius = member(stored, "defaultRadius", in);
  if (!is_finite_number(radius)) throw InputError(in + ": defaultRadius is not a number");
  settings.default_radius = radius.get<double>();
  // When this is true, rollingBallRadius is not read even if present, and Settings keeps its own
  // value.
  const json& automatic = member(stored, "rollingBallRadiusAuto", in);
  if (!automatic.is_boolean()) throw InputError(in + ": rollingBallRadiusAuto is not true or false");
  if (!automatic.get<bool>()) {
    const json& typed = member(stored, "rollingBallRadius", in);
    // The value must be stored as a JSON integer: 25 passes, while 25.0 (parsed as a float) and 4
    // fail.
    if (!typed.is_number_integer() || typed.get<int64_t>() < 5 || typed.get<int64_t>() > 200) {
      throw InputError(in + ": rollingBallRadius is not a whole number of 5 to 200 pixels");
    }
    settings.rolling_ball_radius = static_cast<uint32_t>(typed.get<int64_t>());
  }
  return settings;
}

// A missing geometry gives no steps; steps are kept in their stored order. A step is read as a
// rotation whenever it holds a finite "rotate", even if it also holds a crop.
std::vector<GeometryStep> geometry_from(const json& record, const std::string& where) {
  std::vector<GeometryStep> steps;
  if (!record.contains("geometry")) return steps;
  const json& geometry = record["geometry"];
  if (!geometry.is_array()) throw InputError(where + ": geometry is not a list");
  for (const json& step : geometry) {
    GeometryStep parsed_step;
    if (step.is_object() && step.contains("rotate") && is_finite_number(step["rotate"])) {
      parsed_step.rotation_degrees = step["rotate"].get<double>();
    } else if (step.is_object() && step.contains("crop") && step["crop"].is_object()) {
      const json& rect = step["crop"];
      for (const char* field : {"x", "y", "w", "h"}) {
        if (!rect.contains(field) || !is_finite_number(rect[field])) throw InputError(where + ": a crop lacks " + field);
      }
      parsed_step.crop = CropRect{rect["x"].get<double>(), rect["y"].get<double>(), rect["w"].get<double>(),
                                  rect["h"].get<double>()};
    } else {
      throw InputError(where + ": an image action that is neither a rotation nor a crop");
    }
    steps.push_back(parsed_step);
  }
  return steps;
}

// Unlike a template list, one incomplete ROI fails the whole image record.
std::vector<Roi> rois_from(const json& record, const std::string& where) {
  const json& rois = member(record, "rois", where);
  if (!rois.is_array()) throw InputError(where + ": rois is not a list");
  std::vector<Roi> list;
  for (const json& roi : rois) {
    if (!is_roi(roi)) throw InputError(where + ": an ROI record is incomplete");
    const double id = roi["id"].get<double>();
    // The stored id is kept and must be a whole number from 1 to the largest uint32_t: 3 passes,
    // while 0, 2.5 and 5e9 fail.
    if (id < 1 || id > 4294967295.0 || id != std::floor(id)) throw InputError(where + ": an ROI id is not a positive whole number");
    list.push_back(roi_from(roi, static_cast<uint32_t>(id)));
  }
  return list;
}

}  // namespace

// A list of records goes through the same screening as the template store, and the chosen record's
// ROIs, default radius and assay settings fill a fresh Layout.
Layout read_template_file(const std::filesystem::path& file, const std::optional<std::string>& name) {
  const json document = parsed(file_text(file), "the template file");
  std::vector<json> templates;
  if (document.is_array()) {
    // As the template store reads its list: incomplete records are left out, and of records sharing a
    // name the later one wins.
    std::vector<std::string> order;
    // The map holds each name's latest record, and `order` keeps each name where it first
    // appeared: records A1, B, A2 give [A2, B].
    std::map<std::string, json> by_name;
    for (const json& record : document) {
      if (!is_template(record)) continue;
      const std::string key = record["name"].get<std::string>();
      if (by_name.emplace(key, record).second) {
        order.push_back(key);
      } else {
        by_name[key] = record;
      }
    }
    for (const std::string& key : order) templates.push_back(by_name[key]);
  } else if (is_template(document)) {
    templates.push_back(document);
  } else {
    throw InputError("is neither a template record nor a list of them");
  }
  if (templates.empty()) throw InputError("holds no complete template");

  const json* chosen = nullptr;
  if (name) {
    for (const json& record : templates) {
      // Names are unique after the merge above, so at most one record matches.
      if (record["name"] == *name) chosen = &record;
    }
    if (chosen == nullptr) throw InputError("holds no template named \"" + *name + "\"");
  } else if (templates.size() == 1) {
    chosen = &templates.front();
  } else {
    // Builds a comma-separated list, e.g. "holds several templates (A, B): choose one with
    // --template-name".
    std::string names;
    for (const json& record : templates) names += (names.empty() ? "" : ", ") + record["name"].get<std::string>();
    throw InputError("holds several templates (" + names + "): choose one with --template-name");
  }

  Layout layout;
  uint32_t id = 0;
  // ROIs are renumbered 1, 2, 3 … in list order and their stored ids are discarded; settings other
  // than the default radius keep their defaults.
  for (const json& roi : (*chosen)["rois"]) layout.rois.push_back(roi_from(roi, ++id));
  layout.settings.default_radius = (*chosen)["defaultRadius"].get<double>();
  layout.assay = assay_from(*chosen);
  return layout;
}

std::vector<StoredImage> read_analysis_file(const std::filesystem::path& file) {
  Archive archive = open_archive(file);
  const std::vector<uint8_t> bytes = entry_bytes(archive.get(), "analysis.json", "is not an analysis file (no analysis.json)");
  const json document = parsed(std::string(bytes.begin(), bytes.end()), "its analysis.json");
  // A missing "format" yields null, which never equals the expected tag.
  if (!document.is_object() || document.value("format", json()) != "maculon-analysis") {
    throw InputError("is not an analysis file (another format)");
  }
  const json& version = member(document, "formatVersion", "analysis.json");
  if (!version.is_number_integer()) throw InputError("analysis.json: formatVersion is not a whole number");
  if (version.get<int64_t>() > kAnalysisFormatVersion) {
    throw InputError("was written in a newer format (version " + version.dump() + "); this program reads version " +
                     std::to_string(kAnalysisFormatVersion));
  }
  const json& images = member(document, "images", "analysis.json");
  if (!images.is_array() || images.empty()) throw InputError("analysis.json holds no image");
  std::vector<StoredImage> stored;
  for (std::size_t index = 0; index < images.size(); ++index) {
    const json& record = images[index];
    // Records are numbered from 1 in messages.
    const std::string where = "image record " + std::to_string(index + 1);
    StoredImage image;
    // Members are read in this order, so a record with several faults reports the first of these.
    image.name = text_member(record, "name", where);
    image.entry = text_member(record, "file", where);
    image.sha256 = text_member(record, "sha256", where);
    image.layout.rois = rois_from(record, where);
    image.layout.settings = settings_from(record, where);
    image.layout.geometry = geometry_from(record, where);
    image.layout.assay = assay_from(record);
    stored.push_back(std::move(image));
  }
  return stored;
}

// Each call opens the archive again, so the records from read_analysis_file can be used one image
// at a time.
std::vector<uint8_t> read_stored_image(const std::filesystem::path& file, const StoredImage& image) {
  Archive archive = open_archive(file);
  std::vector<uint8_t> bytes = entry_bytes(archive.get(), image.entry, "the analysis file lacks its entry " + image.entry);
  // The digests are compared as text, so the stored one must match sha256_hex's output exactly,
  // letter case included.
  if (sha256_hex(bytes) != image.sha256) throw InputError("its stored bytes do not match their SHA-256");
  return bytes;
}

}  // namespace cli
