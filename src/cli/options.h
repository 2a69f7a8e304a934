// The command line: what to analyse, with which layout and settings, and where the results go.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "layout.h"

namespace cli {

// Standard output, where a file name is asked for.
inline const std::filesystem::path kStandardOutput = "-";

struct Options {
  std::optional<std::filesystem::path> template_file;
  std::optional<std::string> template_name;
  std::optional<std::filesystem::path> analysis_file;
  std::optional<std::string> analysis_image;

  // Settings given on the command line; each replaces the layout's own.
  std::optional<std::optional<Polarity>> polarity;  // an empty inner value: decided per image
  std::optional<BackgroundMethod> background;
  std::optional<std::optional<uint32_t>> rolling_ball_radius;  // an empty inner value: automatic
  std::optional<QuantMode> quant_mode;

  std::optional<std::filesystem::path> output;      // the one image's CSV
  std::optional<std::filesystem::path> output_dir;  // one CSV per image
  std::optional<std::filesystem::path> batch_csv;
  std::optional<std::filesystem::path> analysis_dir;  // one analysis file per image
  std::optional<std::filesystem::path> json_lines;
  std::optional<std::filesystem::path> groups_dir;  // one groups CSV per image
  bool force = false;
  unsigned jobs = 1;

  std::vector<std::filesystem::path> images;

  // Whether any output was asked for; without one, the CSV of a single image, or the batch CSV of
  // several, goes to standard output.
  bool names_an_output() const { return output || output_dir || batch_csv || analysis_dir || json_lines || groups_dir; }
};

struct ParsedCommandLine {
  enum class Outcome { run, help, version, usage_error } outcome = Outcome::run;
  Options options;
  std::string error;  // for usage_error
};

ParsedCommandLine parse_command_line(int argc, char** argv);

// The help text for --help.
std::string help_text();

}  // namespace cli
