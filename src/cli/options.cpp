/*
 * Turns argv into Options with getopt_long. Each recognised option is applied as it is met, the
 * remaining arguments become the image paths, and the whole combination is checked at the end.
 * Problems are thrown as a local UsageError by apply and check. parse_command_line catches it and
 * returns a usage_error outcome carrying the message, so no exception reaches the caller. Settings
 * use a nested optional, so that "auto" (an empty inner value) is told apart from an option that
 * was not given at all.
 */
#include "options.h"

#include <getopt.h>

#include <charconv>
#include <set>

namespace cli {
namespace {

// Codes for options without a short letter start at 256, above every character a short option
// returns, so the two kinds of code never collide in apply's switch.
enum LongOnly : int {
  kTemplateName = 256,
  kAnalysisImage,
  kPolarity,
  kBackground,
  kRollingBallRadius,
  kQuantMode,
  kBatchCsv,
  kAnalysisDir,
  kJsonLines,
  kGroupsDir,
  kForce,
};

// Each entry makes getopt_long return its short letter or LongOnly code, so apply handles a long
// and a short spelling alike. The all-null entry ends the table, as getopt_long requires.
const option kLongOptions[] = {
    {"template", required_argument, nullptr, 't'},
    {"template-name", required_argument, nullptr, kTemplateName},
    {"analysis", required_argument, nullptr, 'a'},
    {"analysis-image", required_argument, nullptr, kAnalysisImage},
    {"polarity", required_argument, nullptr, kPolarity},
    {"background", required_argument, nullptr, kBackground},
    {"rolling-ball-radius", required_argument, nullptr, kRollingBallRadius},
    {"quant-mode", required_argument, nullptr, kQuantMode},
    {"output", required_argument, nullptr, 'o'},
    {"output-dir", required_argument, nullptr, 'd'},
    {"batch-csv", required_argument, nullptr, kBatchCsv},
    {"analysis-dir", required_argument, nullptr, kAnalysisDir},
    {"json-lines", required_argument, nullptr, kJsonLines},
    {"groups-dir", required_argument, nullptr, kGroupsDir},
    {"force", no_argument, nullptr, kForce},
    {"jobs", required_argument, nullptr, 'j'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// Thrown by apply and check and caught only in parse_command_line, where its message becomes
// ParsedCommandLine::error.
struct UsageError {
  std::string message;
};

// Accepts only the whole of `text` as a decimal number within [low, high]. A sign, trailing
// characters, an empty string, overflow or an out-of-range value give nullopt. For example, "12"
// with 1 … 256 gives 12, while "12x" or "0" gives nullopt.
std::optional<unsigned> whole_number(const std::string& text, unsigned low, unsigned high) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
  return value;
}

// Stores one option's value in `options`, so a repeated option keeps its last value. Named
// settings pass through choice first, so the conversions after it only ever see an allowed name.
void apply(Options& options, int option, const std::string& value) {
  // Returns when `value` is one of `allowed`. Otherwise it throws a message listing them, such as:
  // --background takes one of annular, rolling-ball, not "x".
  const auto choice = [&](const char* name, std::initializer_list<const char*> allowed) {
    for (const char* candidate : allowed) {
      if (value == candidate) return;
    }
    std::string list;
    for (const char* candidate : allowed) list += (list.empty() ? "" : ", ") + std::string(candidate);
    throw UsageError{std::string("--") + name + " takes one of " + list + ", not \"" + value + "\""};
  };
  switch (option) {
    case 't':
      options.template_file = value;
      break;
    case kTemplateName:
      options.template_name = value;
      break;
    case 'a':
      options.analysis_file = value;
      break;
    case kAnalysisImage:
      options.analysis_image = value;
      break;
    case kPolarity:
      choice("polarity", {"auto", "dark-on-light", "light-on-dark"});
      // "auto" stores an empty inner optional. It still counts as given, so it replaces the
      // layout's fixed polarity with the per-image decision.
      options.polarity = value == "auto" ? std::optional<Polarity>()
                         : value == "dark-on-light" ? Polarity::dark_on_light
                                                    : Polarity::light_on_dark;
      break;
    case kBackground:
      choice("background", {"annular", "rolling-ball"});
      options.background = value == "annular" ? BackgroundMethod::annular : BackgroundMethod::rolling_ball;
      break;
    case kRollingBallRadius:
      // "auto" likewise replaces a layout's fixed radius with the automatic one. A number outside
      // 5 … 200, such as 4 or 201, is a usage error.
      if (value == "auto") {
        options.rolling_ball_radius = std::optional<uint32_t>();
      } else if (const auto radius = whole_number(value, 5, 200)) {
        options.rolling_ball_radius = std::optional<uint32_t>(*radius);
      } else {
        throw UsageError{"--rolling-ball-radius takes auto or a whole number of 5 to 200 pixels, not \"" + value + "\""};
      }
      break;
    case kQuantMode:
      choice("quant-mode", {"grayscale", "od"});
      options.quant_mode = value == "od" ? QuantMode::od : QuantMode::grayscale;
      break;
    case 'o':
      options.output = value;
      break;
    case 'd':
      options.output_dir = value;
      break;
    case kBatchCsv:
      options.batch_csv = value;
      break;
    case kAnalysisDir:
      options.analysis_dir = value;
      break;
    case kJsonLines:
      options.json_lines = value;
      break;
    case kGroupsDir:
      options.groups_dir = value;
      break;
    case kForce:
      options.force = true;
      break;
    case 'j':
      // --jobs must be 1 … 256, so 0 or a larger number is a usage error.
      if (const auto jobs = whole_number(value, 1, 256)) {
        options.jobs = *jobs;
      } else {
        throw UsageError{"--jobs takes a whole number of 1 to 256, not \"" + value + "\""};
      }
      break;
    // Reached only for a returned code that has no case above.
    default:
      throw UsageError{"unknown option"};
  }
}

// The combinations that make no sense.
void check(Options& options) {
  // Requires exactly one layout source: giving both or neither makes the two has_value results
  // equal.
  if (options.template_file.has_value() == options.analysis_file.has_value()) {
    throw UsageError{"give the layout as either --template FILE or --analysis FILE"};
  }
  if (options.template_name && !options.template_file) throw UsageError{"--template-name needs --template"};
  if (options.analysis_image && !options.analysis_file) throw UsageError{"--analysis-image needs --analysis"};
  // An analysis file alone is enough, because the images stored in it are then analysed.
  if (options.images.empty() && !options.analysis_file) throw UsageError{"no image given"};
  if (options.output && options.images.size() > 1) throw UsageError{"--output takes the CSV of one image; use --output-dir or --batch-csv"};
  if (options.output && options.output_dir) throw UsageError{"give either --output or --output-dir"};
  // Counts how many of the three single-file outputs are "-", since two of them cannot share
  // standard output.
  int to_standard_output = 0;
  for (const auto* path : {&options.output, &options.batch_csv, &options.json_lines}) {
    to_standard_output += path->has_value() && **path == kStandardOutput;
  }
  if (to_standard_output > 1) throw UsageError{"only one output can go to standard output (-)"};
  // Relative names are made absolute against the current directory before comparing, so "out.csv"
  // and its absolute spelling count as one file. A false second from insert marks the repeat.
  std::set<std::filesystem::path> files;
  for (const auto* path : {&options.output, &options.batch_csv, &options.json_lines}) {
    if (path->has_value() && **path != kStandardOutput && !files.insert(std::filesystem::absolute(**path)).second) {
      throw UsageError{"two outputs name the same file " + (*path)->string()};
    }
  }
}

}  // namespace

// Resets getopt's global state on every call: opterr 0 keeps getopt from printing its own
// messages, and optind 1 restarts at argv[1].
ParsedCommandLine parse_command_line(int argc, char** argv) {
  ParsedCommandLine parsed;
  opterr = 0;
  optind = 1;
  try {
    int option;
    // The leading ':' in the short-option string makes a missing value return ':' instead of '?',
    // which gives the two distinct messages below.
    while ((option = getopt_long(argc, argv, ":t:a:o:d:j:hV", kLongOptions, nullptr)) != -1) {
      if (option == 'h') {
        parsed.outcome = ParsedCommandLine::Outcome::help;
        return parsed;
      }
      if (option == 'V') {
        parsed.outcome = ParsedCommandLine::Outcome::version;
        return parsed;
      }
      if (option == '?' || option == ':') {
        // A non-zero optopt names the option by its letter; otherwise the option is named by the
        // word just consumed, argv[optind - 1].
        const std::string named = optopt != 0 ? std::string("-") + static_cast<char>(optopt) : std::string(argv[optind - 1]);
        throw UsageError{option == ':' ? named + " needs a value" : "unknown option " + named};
      }
      // optarg is null for options without a value, such as --force, and is passed on as an empty
      // string.
      apply(parsed.options, option, optarg != nullptr ? optarg : "");
    }
    // GNU getopt_long moves operands after the options, so from optind on only image paths remain,
    // wherever they stood on the line.
    for (int index = optind; index < argc; ++index) parsed.options.images.emplace_back(argv[index]);
    // Combinations are checked only after every argument is read, so the order of options on the
    // line never matters.
    check(parsed.options);
  } catch (const UsageError& error) {
    parsed.outcome = ParsedCommandLine::Outcome::usage_error;
    parsed.error = error.message;
  }
  return parsed;
}

// The option names and ranges listed here match kLongOptions and apply: a radius of 5 … 200 and 1
// … 256 jobs.
std::string help_text() {
  return R"(Usage: maculon-analyze [OPTION]... --template FILE IMAGE...
       maculon-analyze [OPTION]... --analysis FILE [IMAGE]...
Quantify the ROIs of a saved layout on each IMAGE (PNG, JPEG or TIFF) exactly as the Maculon desktop
program does, and write the CSV it writes.

Layout:
  -t, --template FILE        an ROI template file: one template record, or a saved list of them
      --template-name NAME   the template of the list to apply (needed when it holds several)
  -a, --analysis FILE        an analysis file (.maculon): its ROIs and settings; given no IMAGE,
                             the images stored in it, each with its own ROIs and settings
      --analysis-image NAME  the stored image whose ROIs and settings apply to every IMAGE (default:
                             for a file of several, the one of the same content, else name)

Settings (default: the desktop program's for a newly loaded image, or the analysis file's):
      --polarity auto|dark-on-light|light-on-dark    auto: decided per image by the membrane rule
      --background annular|rolling-ball
      --rolling-ball-radius auto|N                   auto: 3 × the largest ROI radius, 5 … 200
      --quant-mode grayscale|od

Output (default: the CSV of one IMAGE, or the batch CSV of several, on standard output):
  -o, --output FILE          the CSV of the one IMAGE (- for standard output)
  -d, --output-dir DIR       one CSV per image, DIR/NAME.csv (NAME: the file name without extension)
      --batch-csv FILE       one CSV of all images: an Image column first and each ROI's centre,
                             radius and pixel count last
      --analysis-dir DIR     one analysis file per image, DIR/NAME.maculon
      --json-lines FILE      one JSON object per image and line, failures included
      --groups-dir DIR       one groups CSV per image, DIR/NAME.groups.csv: per replicate group n,
                             mean, SD, %CV, concentration off the standard curve, value relative
                             to the control group, flags
      --force                replace outputs that exist (never replaced otherwise)
  -j, --jobs N               analyse N images at once (default 1)
  -h, --help                 show this help and exit
  -V, --version              show the version and exit

Exit status: 0 when every image was analysed; 1 when an image failed (the others are analysed and
every failure is reported); 2 for a usage error or a layout that cannot be read.
)";
}

}  // namespace cli
