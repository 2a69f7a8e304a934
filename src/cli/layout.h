// What an analysis applies to each image: the ROI list and the settings, read from a template file or
// an analysis file as the desktop program saves them.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cli {

struct Roi {
  uint32_t id = 0;
  double cx = 0, cy = 0, radius = 0;
  bool standard = false;
  std::optional<std::string> label;
  std::optional<double> concentration;  // a standard's known amount
  std::optional<std::string> group;     // the replicate group
};

enum class CurveModel : uint32_t { linear = 0, linear_through_origin = 1, four_parameter_logistic = 2 };

// How the standards and replicate groups are read, with the desktop program's defaults.
struct AssaySettings {
  std::string unit;
  CurveModel curve_model = CurveModel::linear;
  double cv_limit_percent = 20;
  std::optional<std::string> control_group;
};

enum class Polarity { dark_on_light, light_on_dark };
enum class BackgroundMethod { annular, rolling_ball };
enum class QuantMode { grayscale, od };

// The names the desktop program stores these under.
inline const char* polarity_name(Polarity polarity) {
  return polarity == Polarity::dark_on_light ? "dark-on-light" : "light-on-dark";
}
inline const char* background_name(BackgroundMethod method) {
  return method == BackgroundMethod::rolling_ball ? "rolling-ball" : "annular";
}
inline const char* quant_mode_name(QuantMode mode) { return mode == QuantMode::od ? "od" : "grayscale"; }

inline const char* curve_model_name(CurveModel model) {
  return model == CurveModel::linear                  ? "linear"
         : model == CurveModel::linear_through_origin ? "linear-through-origin"
                                                      : "four-parameter-logistic";
}

// The settings that affect a number, with the desktop program's defaults for a new image.
struct Settings {
  std::optional<Polarity> polarity;            // none: decided per image by the membrane rule
  BackgroundMethod background = BackgroundMethod::annular;
  std::optional<uint32_t> rolling_ball_radius;  // none: the automatic value
  QuantMode quant_mode = QuantMode::grayscale;
  double default_radius = 20;
};

// A rectangle in working-image pixels, as the crop of an analysis file holds it.
struct CropRect {
  double x = 0, y = 0, w = 0, h = 0;
};

// One image action of an analysis file, applied after fitting: a crop, or a rotation by `degrees`.
struct GeometryStep {
  std::optional<CropRect> crop;
  double rotation_degrees = 0;
};

struct Layout {
  std::vector<Roi> rois;
  Settings settings;
  AssaySettings assay;
  std::vector<GeometryStep> geometry;
};

// The template file's layout: one template record, or a list of them from which `name` chooses (a
// list of one needs no name). ROIs are numbered 1, 2, … in stored order, as loading a template does.
// Throws InputError.
Layout read_template_file(const std::filesystem::path& file, const std::optional<std::string>& name);

// An image stored in an analysis file, with the layout it was analysed with.
struct StoredImage {
  std::string name;
  std::string entry;  // the ZIP entry holding the file's bytes
  std::string sha256;
  Layout layout;
};

// The image records of an analysis file, in their order. Throws InputError for a file that is not an
// analysis file, of a newer format version, or with a record that lacks what the analysis needs.
std::vector<StoredImage> read_analysis_file(const std::filesystem::path& file);

// The bytes of one stored image, checked against its SHA-256. Throws InputError.
std::vector<uint8_t> read_stored_image(const std::filesystem::path& file, const StoredImage& image);

}  // namespace cli
