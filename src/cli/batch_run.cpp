/*
 * Runs the command-line analyser. Run reads the layouts from a template or an analysis file, turns
 * the command line into inputs that each point at a layout, opens the collected outputs and hands
 * every input to run_jobs. A job, in a worker process when there are several, analyses one image,
 * writes its per-image files itself and returns its collected outputs as one serialised string.
 * finish decodes that string in the running process and appends the collected outputs strictly in
 * input order. The exit status is kUsageError for setup errors, kSomeFailed when any image or
 * collected output failed, and kAllAnalysed otherwise.
 */
#include "batch_run.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

#include "analysis_file_writing.h"
#include "csv_writing.h"
#include "groups_csv.h"
#include "image_analysis.h"
#include "input_error.h"
#include "job_pool.h"
#include "output_files.h"
#include "sha256.h"

namespace cli {
namespace {

// One image to analyse: a file named on the command line, or an image stored in the analysis file.
struct Input {
  std::filesystem::path path;  // the file, or empty for a stored image
  std::string name;            // the file's name, as the Image column and messages give it
  std::string stem;            // the name without its extension, for per-image outputs
  // Points into Run::stored_, so that vector must not change size once the inputs are collected.
  const StoredImage* stored = nullptr;
  // Points into layouts_, or into the stored image's own layout.
  const Layout* layout = nullptr;
};

// What a job sends back: its outcome and the texts of the collected outputs.
struct Outcome {
  bool analysed = false;
  std::string message;  // why it failed
  std::string csv;      // the single-image CSV file, for --output
  // The batch CSV rows, each ending in a newline, and the JSON line; finish appends both.
  std::string batch_rows;
  std::string json_line;
};

// Appends the text's length as 8 raw bytes in host byte order, followed by the text; take_text
// reads this same layout back.
void put_text(std::string& out, const std::string& text) {
  const uint64_t length = text.size();
  out.append(reinterpret_cast<const char*>(&length), sizeof length);
  out += text;
}

// Reads the length at offset, then that many bytes, and moves offset past both.
std::string take_text(const std::string& in, std::size_t& offset) {
  uint64_t length;
  in.copy(reinterpret_cast<char*>(&length), sizeof length, offset);
  offset += sizeof length;
  std::string text = in.substr(offset, static_cast<std::size_t>(length));
  offset += static_cast<std::size_t>(length);
  return text;
}

// The layout is one byte, '1' or '0', then message, csv, batch rows and JSON line, each
// length-prefixed. E.g. a success whose only text is the csv "ab" takes 1 + 8 + 10 + 8 + 8 = 35
// bytes.
std::string serialised(const Outcome& outcome) {
  std::string out(1, outcome.analysed ? '1' : '0');
  for (const std::string* text : {&outcome.message, &outcome.csv, &outcome.batch_rows, &outcome.json_line}) put_text(out, *text);
  return out;
}

// Reads the fields back in the same order that serialised wrote them.
Outcome deserialised(const std::string& in) {
  Outcome outcome;
  outcome.analysed = !in.empty() && in[0] == '1';
  std::size_t offset = 1;
  for (std::string* text : {&outcome.message, &outcome.csv, &outcome.batch_rows, &outcome.json_line}) *text = take_text(in, offset);
  return outcome;
}

// The messages omit the path because callers prefix it. Checking bad() after the read catches
// errors that happen partway through the file.
std::vector<uint8_t> file_bytes(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream) throw InputError("cannot be read");
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  if (stream.bad()) throw InputError("cannot be read");
  return bytes;
}

// The layout with the settings given on the command line in place of its own.
Layout with_command_line_settings(Layout layout, const Options& options) {
  if (options.polarity) layout.settings.polarity = *options.polarity;
  if (options.background) layout.settings.background = *options.background;
  if (options.rolling_ball_radius) layout.settings.rolling_ball_radius = *options.rolling_ball_radius;
  if (options.quant_mode) layout.settings.quant_mode = *options.quant_mode;
  return layout;
}

class Run {
 public:
  explicit Run(Options options) : options_(std::move(options)) {}

  // Setup errors end the run before any job starts. Progress is shown only when stderr is a
  // terminal.
  int operator()() {
    try {
      read_layouts();
      collect_inputs();
      prepare_outputs();
    } catch (const InputError& error) {
      std::fprintf(stderr, "maculon-analyze: %s\n", error.what());
      return kUsageError;
    }
    progress_ = isatty(STDERR_FILENO) == 1;
    // One empty slot per input; finish fills each slot as its job ends.
    outcomes_.resize(inputs_.size());
    run_jobs(
        inputs_.size(), options_.jobs, [this](std::size_t index) { return serialised(analyse(inputs_[index])); },
        [this](std::size_t index, const std::string& result) { finish(index, deserialised(result)); },
        [this](std::size_t index) {
          Outcome outcome;
          outcome.message = "the worker process analysing it ended unexpectedly";
          finish(index, outcome);
        });
    // Ends the progress line that finish kept rewriting with \r.
    if (progress_) std::fputc('\n', stderr);
    return close_outputs();
  }

 private:
  // A template gives one layout. An analysis file with no images named has each stored image's own
  // layout overridden in place. With images named, there is either one layout per stored image,
  // index-aligned with stored_ for layout_for, or a single chosen one.
  void read_layouts() {
    if (options_.template_file) {
      try {
        layouts_.push_back(with_command_line_settings(read_template_file(*options_.template_file, options_.template_name), options_));
      } catch (const InputError& error) {
        throw InputError(options_.template_file->string() + ": " + error.what());
      }
      return;
    }
    try {
      stored_ = read_analysis_file(*options_.analysis_file);
    } catch (const InputError& error) {
      throw InputError(options_.analysis_file->string() + ": " + error.what());
    }
    if (options_.images.empty()) {
      for (StoredImage& image : stored_) image.layout = with_command_line_settings(image.layout, options_);
      return;
    }
    if (!options_.analysis_image && stored_.size() > 1) {
      // A batch: each image takes the layout of the stored image it matches (see layout_for).
      for (const StoredImage& image : stored_) layouts_.push_back(with_command_line_settings(image.layout, options_));
      return;
    }
    // Without --analysis-image the first stored image's layout applies. With it, the first image
    // of that name wins when names repeat.
    const StoredImage* chosen = &stored_.front();
    if (options_.analysis_image) {
      chosen = nullptr;
      for (const StoredImage& image : stored_) {
        if (image.name == *options_.analysis_image && chosen == nullptr) chosen = &image;
      }
      if (chosen == nullptr) throw InputError(options_.analysis_file->string() + " holds no image named \"" + *options_.analysis_image + "\"");
    }
    layouts_.push_back(with_command_line_settings(chosen->layout, options_));
  }

  void collect_inputs() {
    if (options_.images.empty()) {
      for (const StoredImage& image : stored_) {
        // A stored image has an empty path, and its stem comes from the stored name.
        inputs_.push_back(Input{{}, image.name, std::filesystem::path(image.name).stem().string(), &image, &image.layout});
      }
    } else {
      for (const std::filesystem::path& path : options_.images) {
        inputs_.push_back(Input{path, path.filename().string(), path.stem().string(), nullptr, layout_for(path)});
      }
    }
    // With no output named, a single input writes its CSV to standard output, and several inputs
    // write the batch CSV there instead.
    if (!options_.names_an_output()) {
      (inputs_.size() == 1 ? options_.output : options_.batch_csv) = kStandardOutput;
    }
    if (options_.output && inputs_.size() > 1) {
      throw InputError("--output takes the CSV of one image; use --output-dir or --batch-csv");
    }
    // Per-image files are named by stem, so e.g. a.png and a.tif would both write a.csv. Such
    // duplicates stop the run before anything is written.
    if (options_.output_dir || options_.analysis_dir || options_.groups_dir) {
      std::set<std::string> stems;
      for (const Input& input : inputs_) {
        if (!stems.insert(input.stem).second) {
          throw InputError("two images would write the same output " + input.stem + ": give them different names");
        }
      }
    }
  }

  // The layout an image named on the command line takes: the one layout, or from an analysis file of
  // several images that of the stored image with the same content (SHA-256), else the same file name.
  const Layout* layout_for(const std::filesystem::path& path) const {
    // A single layout applies to every image without the file being read.
    if (layouts_.size() == 1) return &layouts_.front();
    std::string hash;
    try {
      hash = sha256_hex(file_bytes(path));
    } catch (const InputError& error) {
      throw InputError(path.string() + ": " + error.what());
    }
    // A content match comes first, so a renamed file still finds its layout. Indexing layouts_
    // works because read_layouts pushed one layout per stored image, in the same order.
    for (std::size_t index = 0; index < stored_.size(); ++index) {
      if (stored_[index].sha256 == hash) return &layouts_[index];
    }
    for (std::size_t index = 0; index < stored_.size(); ++index) {
      if (stored_[index].name == path.filename().string()) return &layouts_[index];
    }
    throw InputError(path.string() + " matches no image of " + options_.analysis_file->string() +
                     " by content or by name: choose the stored image whose layout applies with --analysis-image NAME");
  }

  void prepare_outputs() {
    for (const auto* directory : {&options_.output_dir, &options_.analysis_dir, &options_.groups_dir}) {
      std::error_code error;
      // An existing folder is kept as it is. create_directories reports failure through error
      // instead of throwing.
      if (*directory && !std::filesystem::is_directory(**directory) && !std::filesystem::create_directories(**directory, error)) {
        throw InputError((*directory)->string() + ": the folder cannot be made");
      }
    }
    std::vector<const Layout*> layouts;
    for (const Input& input : inputs_) layouts.push_back(input.layout);
    // The columns cover every input's layout, so one header fits rows from images with or without
    // labels or OD.
    columns_ = batch_columns(layouts);
    if (options_.batch_csv) {
      batch_ = std::make_unique<OutputFile>(*options_.batch_csv, options_.force);
      // The header is appended before any job runs, so every row finish appends follows it.
      batch_->append(std::string(kByteOrderMark) + batch_header(columns_));
    }
    if (options_.json_lines) json_lines_ = std::make_unique<OutputFile>(*options_.json_lines, options_.force);
  }

  std::filesystem::path per_image(const std::filesystem::path& directory, const Input& input, const char* extension) const {
    return directory / (input.stem + extension);
  }

  // Runs in a worker process when there are several.
  Outcome analyse(const Input& input) const {
    Outcome outcome;
    try {
      // Taken outputs are checked before the image is read, so without --force an image whose
      // files already exist fails before any analysis work.
      if (options_.output_dir) check_not_taken(per_image(*options_.output_dir, input, ".csv"), options_.force);
      if (options_.analysis_dir) check_not_taken(per_image(*options_.analysis_dir, input, ".maculon"), options_.force);
      if (options_.groups_dir) check_not_taken(per_image(*options_.groups_dir, input, ".groups.csv"), options_.force);
      const std::vector<uint8_t> bytes =
          input.stored ? read_stored_image(*options_.analysis_file, *input.stored) : file_bytes(input.path);
      const ImageAnalysis analysis = analyse_image(bytes, *input.layout);
      const std::string csv = kByteOrderMark + csv_text(analysis);
      if (options_.output_dir) write_output(per_image(*options_.output_dir, input, ".csv"), csv, options_.force);
      if (options_.analysis_dir) {
        // The rolling-ball radius counts as automatic when the layout gives none.
        const AnalysedFile file{input.name, bytes, &input.layout->geometry, &analysis, &input.layout->assay,
                                input.layout->settings.default_radius,
                                !input.layout->settings.rolling_ball_radius.has_value()};
        write_analysis_file(per_image(*options_.analysis_dir, input, ".maculon"), file, options_.force);
      }
      if (options_.groups_dir) {
        write_output(per_image(*options_.groups_dir, input, ".groups.csv"),
                     kByteOrderMark + groups_csv_text(analysis, input.layout->assay), options_.force);
      }
      // Collected outputs go back as text, so the running process can write them in input order.
      if (options_.output) outcome.csv = csv;
      if (batch_) outcome.batch_rows = batch_rows(input.name, analysis, columns_);
      if (json_lines_) outcome.json_line = json_line(input.name, analysis);
      outcome.analysed = true;
    } catch (const InputError& error) {
      outcome.message = error.what();
    } catch (const std::exception& error) {
      outcome.message = std::string("cannot be analysed: ") + error.what();
    }
    // A failed image still gets a JSON line, so the JSON output lists every input.
    if (!outcome.analysed && json_lines_) outcome.json_line = json_failure_line(input.name, outcome.message);
    return outcome;
  }

  // Collected outputs keep the order of the inputs, whatever order the jobs end in.
  void finish(std::size_t index, Outcome outcome) {
    if (!outcome.analysed) {
      ++failed_;
      // Breaks the progress line so the failure message starts on a line of its own.
      if (progress_) std::fputc('\n', stderr);
      const std::string where = inputs_[index].stored ? options_.analysis_file->string() + ": " + inputs_[index].name
                                                      : inputs_[index].path.string();
      std::fprintf(stderr, "maculon-analyze: %s: %s\n", where.c_str(), outcome.message.c_str());
    }
    outcomes_[index] = std::move(outcome);
    ++finished_;
    try {
      // Writes each consecutive finished outcome from written_ on. E.g. if jobs end in the order
      // 2, 0, 1: nothing is written after 2, input 0 after 0, then inputs 1 and 2 after 1.
      for (; written_ < outcomes_.size() && outcomes_[written_]; ++written_) {
        const Outcome& next = *outcomes_[written_];
        if (batch_) batch_->append(next.batch_rows);
        if (json_lines_) json_lines_->append(next.json_line);
        if (options_.output && next.analysed) write_output(*options_.output, next.csv, options_.force);
        // The CSV text is not needed once written, so it is emptied.
        outcomes_[written_]->csv.clear();
      }
    } catch (const InputError& error) {
      // A failed collected output is remembered rather than thrown, so the remaining jobs still
      // finish. A later failure replaces the message.
      output_failure_ = error.what();
    }
    if (progress_) std::fprintf(stderr, "\rmaculon-analyze: %zu of %zu images", finished_, inputs_.size());
  }

  // A failed output gives kSomeFailed even when every image was analysed.
  int close_outputs() {
    try {
      if (batch_) batch_->commit();
      if (json_lines_) json_lines_->commit();
    } catch (const InputError& error) {
      output_failure_ = error.what();
    }
    if (!output_failure_.empty()) {
      std::fprintf(stderr, "maculon-analyze: %s\n", output_failure_.c_str());
      return kSomeFailed;
    }
    return failed_ == 0 ? kAllAnalysed : kSomeFailed;
  }

  Options options_;
  std::vector<Layout> layouts_;
  std::vector<StoredImage> stored_;
  std::vector<Input> inputs_;
  BatchColumns columns_;
  std::unique_ptr<OutputFile> batch_;
  std::unique_ptr<OutputFile> json_lines_;
  std::vector<std::optional<Outcome>> outcomes_;
  // How many leading outcomes have already been appended to the collected outputs.
  std::size_t written_ = 0;
  std::size_t finished_ = 0;
  std::size_t failed_ = 0;
  bool progress_ = false;
  std::string output_failure_;
};

}  // namespace

int run_batch(const Options& options) { return Run(options)(); }

}  // namespace cli
