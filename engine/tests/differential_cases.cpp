// Runs the native engine on generated inputs and writes every call with its result to a case file,
// which differential.mjs replays against the WebAssembly module.
//
// Case file, all integers unsigned 32-bit little-endian:
//   "MCDF", buffer count, then per buffer: length, bytes;
//   case count, then per case: operation index (order of kOperations in differential.mjs), argument
//   count, per argument a kind (0 literal, 1 offset of a staged buffer given by index, 2 offset of the
//   output block) and a value; output block size; expected return; expected output block bytes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "contract.h"
#include "engine_memory.h"
#include "membrane_corpus.h"

namespace {

using Bytes = std::vector<uint8_t>;
using engine_test::Block;

// Written into the case file as the operation index, so the order of these values has to match
// kOperations in differential.mjs.
enum Operation : uint32_t {
  kGray,
  kPolarity,
  kThreshold,
  kOpening,
  kDetect,
  kQuantify,
  kBackground,
  kMembranePolarity,
  kFit,
  kInvert,
  kQuantify16,
  kBackground16,
  kResample,
  kGray16,
  kGray8,
  kGrayOrdered,
};
// Kind codes 0, 1 and 2 as the case file records them.
enum ArgumentKind : uint32_t { kLiteral, kBuffer, kOutput };

// For kBuffer `value` is an index from add_buffer, for kLiteral it is passed as is, and for
// kOutput it is recorded but not passed.
struct Argument {
  ArgumentKind kind;
  uint32_t value;
};

// Gathers the staged buffers and a flat byte stream of cases in memory, and `write` emits both as
// the case file.
class CaseWriter {
 public:
  // Every call stores a new entry, even for bytes equal to an earlier buffer, and the returned
  // index is what kBuffer arguments refer to.
  uint32_t add_buffer(Bytes bytes) {
    buffers_.push_back(std::move(bytes));
    return static_cast<uint32_t>(buffers_.size() - 1);
  }

  // Runs one native call with staged buffers and a canary-filled output block, records it and returns the
  // output block's bytes.
  Bytes run(Operation operation, const std::vector<Argument>& arguments, uint32_t output_size) {
    // The staged blocks have to outlive `call`, because a Block frees its engine memory when
    // destroyed.
    std::vector<Block> staged;
    std::vector<uint32_t> values;
    // Made even for calls with no kOutput argument, so its untouched canary bytes are recorded as
    // the expected output too.
    Block output = engine_test::output_block(output_size);
    for (const Argument& argument : arguments) {
      if (argument.kind == kBuffer) {
        staged.push_back(engine_test::stage(buffers_[argument.value]));
        values.push_back(staged.back().offset());
      } else {
        // Only the native offset is passed here, and the recorded value stays the argument's own,
        // because the replay stages at its own offsets.
        values.push_back(argument.kind == kOutput ? output.offset() : argument.value);
      }
    }
    // The call happens before anything is recorded, so the case carries the return value the
    // native engine actually produced.
    const uint32_t result = call(operation, values);
    put(operation);
    put(static_cast<uint32_t>(arguments.size()));
    for (const Argument& argument : arguments) {
      // Kind and original value are recorded instead of the native offset, so the replay can
      // resolve buffer indices and the output block in WebAssembly memory.
      put(argument.kind);
      put(argument.value);
    }
    put(output_size);
    put(result);
    // Read after the call, so any bytes still holding the canary show where the engine did not
    // write.
    const Bytes produced = output.bytes();
    // Follows the expected return directly, as the case layout in the header requires.
    cases_.insert(cases_.end(), produced.begin(), produced.end());
    ++case_count_;
    return produced;
  }

  // Returns false only if the file cannot be opened, and otherwise returns whether fclose
  // succeeded.
  bool write(const char* path) const {
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    Bytes header;
    // The four magic bytes are copied one by one, with no terminating zero.
    for (char c : std::string("MCDF")) header.push_back(static_cast<uint8_t>(c));
    engine_test::write_u32(header, static_cast<uint32_t>(buffers_.size()));
    std::fwrite(header.data(), 1, header.size(), file);
    for (const Bytes& buffer : buffers_) {
      Bytes length;
      engine_test::write_u32(length, static_cast<uint32_t>(buffer.size()));
      // write_u32 always appends exactly four bytes, so four is written.
      std::fwrite(length.data(), 1, 4, file);
      std::fwrite(buffer.data(), 1, buffer.size(), file);
    }
    Bytes count;
    engine_test::write_u32(count, case_count_);
    std::fwrite(count.data(), 1, 4, file);
    // The case stream already holds every case in order, so only the count is prepended.
    std::fwrite(cases_.data(), 1, cases_.size(), file);
    return std::fclose(file) == 0;
  }

  uint32_t case_count() const { return case_count_; }
  const Bytes& buffer(uint32_t index) const { return buffers_[index]; }

 private:
  // Each entry point reads as many values as it takes, by index, so the argument list for an
  // operation has to have that many elements.
  static uint32_t call(Operation operation, const std::vector<uint32_t>& a) {
    switch (operation) {
      case kGray: return fh_op_g(a[0], a[1], a[2], a[3], a[4]);
      case kPolarity: return fh_op_p(a[0], a[1], a[2], a[3]);
      case kThreshold: return fh_op_t(a[0], a[1], a[2]);
      case kOpening: return fh_op_m(a[0], a[1], a[2], a[3], a[4]);
      case kDetect: return fh_op_d(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
      case kQuantify: return fh_op_q(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10]);
      case kBackground: return fh_op_r(a[0], a[1], a[2], a[3], a[4], a[5]);
      case kMembranePolarity: return fh_op_membrane_polarity(a[0], a[1], a[2], a[3]);
      case kFit: return fh_op_fit(a[0], a[1], a[2], a[3], a[4]);
      case kInvert: return fh_op_invert(a[0], a[1], a[2], a[3], a[4], a[5]);
      case kQuantify16: return fh_op_q16(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10]);
      case kBackground16: return fh_op_r16(a[0], a[1], a[2], a[3], a[4], a[5]);
      case kResample: return fh_op_resample(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
      case kGray16: return fh_op_g16(a[0], a[1], a[2], a[3], a[4], a[5]);
      case kGray8: return fh_op_g8(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
      case kGrayOrdered: return fh_op_g_ordered(a[0], a[1], a[2], a[3], a[4], a[5]);
    }
    // Reached only for a value outside the enumeration.
    return 0;
  }

  // Appends one word to the case stream.
  void put(uint32_t value) { engine_test::write_u32(cases_, value); }

  std::vector<Bytes> buffers_;
  Bytes cases_;
  uint32_t case_count_ = 0;
};

// A disc's centre and radius in pixels, and its level already clamped to 0..255.
struct Disc {
  float cx, cy, radius;
  uint8_t level;
};

// Grey bytes row by row, width times height, together with the discs drawn into them, which
// roi_list later places ROIs on.
struct Raster {
  uint32_t width, height;
  Bytes gray;
  std::vector<Disc> discs;
};

// A membrane with uneven illumination and noise, and discs of varying level, size and sharpness.
Raster blot(uint32_t width, uint32_t height, bool dark_spots, std::mt19937& random) {
  // The disc list starts empty and is filled before any pixel is drawn.
  Raster raster{width, height, Bytes(size_t{width} * height), {}};
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  // Dark spots sit on a bright membrane at 215, and light spots on a dark one at 45.
  const float membrane = dark_spots ? 215.0f : 45.0f;
  // Grid spacing is at least 14, otherwise a fifth of the shorter side; for 160×120 it is 24.
  const float step = std::max(14.0f, std::min(width, height) / 5.0f);
  // Centres start at half a step and stop 4 pixels short of the edge, so the 1×1 and 2×5 rasters
  // get no discs at all (the first centre lies at 7).
  for (float cy = step / 2; cy + 4 < height; cy += step) {
    for (float cx = step / 2; cx + 4 < width; cx += step) {
      // Radius ranges from 3 up to 3 + 0.3·step; for step 24 that is 3 to 10.2.
      const float radius = 3.0f + unit(random) * step * 0.3f;
      const float contrast = 30.0f + unit(random) * 130.0f;
      // The contrast of 30..160 is taken off the membrane for dark spots and added for light ones;
      // 215 − 160 gives 55.
      const float level = dark_spots ? membrane - contrast : membrane + contrast;
      // Centres are jittered by up to ±1.5 pixels off the grid.
      raster.discs.push_back({cx + unit(random) * 3 - 1.5f, cy + unit(random) * 3 - 1.5f, radius,
                              static_cast<uint8_t>(std::clamp(level, 0.0f, 255.0f))});
    }
  }
  std::normal_distribution<float> noise(0.0f, 6.0f);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Uneven illumination: up to +20 across the width and −10 down the height.
      float value = membrane + 20.0f * static_cast<float>(x) / width - 10.0f * static_cast<float>(y) / height;
      for (const Disc& disc : raster.discs) {
        const float d = std::hypot(x - disc.cx, y - disc.cy);
        if (d < disc.radius + 1.5f) {
          // The weight is 1 within radius + 0.5 and falls linearly to 0 at radius + 1.5; at d =
          // radius + 1 it is 0.5, which softens the edge.
          const float weight = std::clamp(disc.radius + 1.5f - d, 0.0f, 1.0f);
          // Discs are blended in list order, so a later one blends over an earlier one where they
          // overlap.
          value = value * (1 - weight) + disc.level * weight;
        }
      }
      // Gaussian noise with standard deviation 6 goes on after blending, so discs are noisy too.
      value += noise(random);
      // Rounded to the nearest level and clamped to 0..255.
      raster.gray[size_t{y} * width + x] = static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
    }
  }
  // A few saturated pixels, so that saturation is exercised.
  for (int i = 0; i < 20; ++i) raster.gray[random() % raster.gray.size()] = 255;
  // Also draws the 20 saturated pixels from `random`, so the draws that follow depend on every
  // draw made here.
  return raster;
}

Bytes rgba_of(const Raster& raster, std::mt19937& random) {
  Bytes rgba(raster.gray.size() * 4);
  for (size_t i = 0; i < raster.gray.size(); ++i) {
    const int g = raster.gray[i];
    // Red is the grey level plus an offset in −20..20, clamped to 0..255.
    rgba[4 * i] = static_cast<uint8_t>(std::clamp(g + static_cast<int>(random() % 41) - 20, 0, 255));
    // Green holds the grey level exactly, while blue and alpha below are random bytes.
    rgba[4 * i + 1] = static_cast<uint8_t>(g);
    rgba[4 * i + 2] = static_cast<uint8_t>(random() % 256);
    rgba[4 * i + 3] = static_cast<uint8_t>(random() % 256);
  }
  return rgba;
}

// A 16-bit raster from an 8-bit one: each level spread over the 16-bit range with a random low part, the
// saturated pixels at the top level, two bytes a level, little-endian.
Bytes sixteen_bit(const Raster& raster, std::mt19937& random) {
  Bytes levels(raster.gray.size() * 2);
  for (size_t i = 0; i < raster.gray.size(); ++i) {
    // Levels 0..254 map into [257·g, 257·g + 256], so 254 reaches at most 65534 and only the
    // saturated 255 gives 65535.
    const uint32_t level = raster.gray[i] == 255 ? 65535 : raster.gray[i] * 257 + random() % 257;
    levels[2 * i] = static_cast<uint8_t>(level);
    levels[2 * i + 1] = static_cast<uint8_t>(level >> 8);
  }
  return levels;
}

// 16-bit channels from 8-bit ones: each value times 257 plus a random low part, two bytes, little-endian.
Bytes sixteen_bit_channels(const Bytes& channels, std::mt19937& random) {
  Bytes values(channels.size() * 2);
  for (size_t i = 0; i < channels.size(); ++i) {
    // The cap matters only for 255, whose 65535..65791 is cut to 65535.
    const uint32_t value = std::min<uint32_t>(65535, channels[i] * 257 + random() % 257);
    values[2 * i] = static_cast<uint8_t>(value);
    values[2 * i + 1] = static_cast<uint8_t>(value >> 8);
  }
  return values;
}

// Fields not set here stay zero, since the record is zero-initialised to
// fh::settings_record::kBytes.
Bytes settings(uint32_t quant_mode, uint32_t background_method, uint32_t radius, float warn_percent) {
  namespace layout = fh::settings_record;
  Bytes bytes(layout::kBytes);
  engine_test::put_u32(bytes.data() + layout::kQuantMode, quant_mode);
  engine_test::put_u32(bytes.data() + layout::kBackgroundMethod, background_method);
  engine_test::put_u32(bytes.data() + layout::kRollingBallRadius, radius);
  engine_test::put_f32(bytes.data() + layout::kSaturationWarnPercent, warn_percent);
  return bytes;
}

// ROIs on the discs, plus ROIs partly or wholly outside the image and degenerate ones.
Bytes roi_list(const Raster& raster, std::mt19937& random) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<std::array<float, 3>> rois;
  // Each disc gets an ROI with its x shifted by up to ±0.5 and a radius 10% larger.
  for (const Disc& disc : raster.discs) rois.push_back({disc.cx + unit(random) - 0.5f, disc.cy, disc.radius * 1.1f});
  const float w = static_cast<float>(raster.width);
  const float h = static_cast<float>(raster.height);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Corners, edges, fully outside, zero and negative radii, NaN and infinite fields, and radii far
  // larger than the image.
  const std::array<float, 3> special[] = {
      {0, 0, 10},          {w - 0.5f, h * 0.5f, 12.3f}, {-30, -30, 8},     {w + 5, h + 5, 9},
      {w * 0.5f, -3, 7.5f}, {w * 0.3f, h * 0.6f, 0},     {12.5f, 7.25f, 0},  {w * 0.4f, h * 0.4f, -2},
      {nan, 10, 5},        {10, nan, 5},               {10, 10, nan},      {inf, 10, 5},
      {10, -inf, 5},       {10, 10, inf},              {w / 2, h / 2, 1e9f}, {w / 2, h / 2, w},
      {3.7f, 2.1f, 1},     {w * 0.7f, h * 0.2f, 0.5f},
  };
  for (const auto& roi : special) rois.push_back(roi);
  namespace circle = fh::circle_record;
  // Sized for all ROIs, with the count placed at fh::list::kCount.
  Bytes bytes(engine_test::list_length(static_cast<uint32_t>(rois.size()), circle::kBytes));
  engine_test::put_u32(bytes.data() + fh::list::kCount, static_cast<uint32_t>(rois.size()));
  for (uint32_t i = 0; i < rois.size(); ++i) {
    // Record i starts where a list of i records would end.
    uint8_t* record = bytes.data() + engine_test::list_length(i, circle::kBytes);
    engine_test::put_u32(record + circle::kId, i + 1);
    engine_test::put_f32(record + circle::kCx, rois[i][0]);
    engine_test::put_f32(record + circle::kCy, rois[i][1]);
    engine_test::put_f32(record + circle::kRadius, rois[i][2]);
  }
  return bytes;
}

// Concentrations and signals at matching indices, one pair per standard.
struct Series {
  std::vector<double> concentrations, signals;
};

// Standards on a four-parameter logistic (b < 0 included) or a line, in dilution steps with replicates,
// with normal noise relative to the signal span, in shuffled order.
Series standard_series(bool logistic, std::mt19937& random) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // The lower asymptote a lies in [−10, 40), and d lies within ±200 of it, so the curve can rise
  // or fall.
  const double a = unit(random) * 50 - 10, d = a + (unit(random) * 2 - 1) * 200;
  // About one series in five gets a negative b. Its size is 0.4..3.4, and the midpoint c is 10
  // raised to a power in [−3, 3).
  const double b = (unit(random) < 0.2 ? -1 : 1) * (0.4 + unit(random) * 3), c = std::pow(10.0, unit(random) * 6 - 3);
  const double slope = (unit(random) * 2 - 1) * 30, intercept = unit(random) * 20 - 10;
  // The dilution factor lies in 1.5..4.5, and the first concentration is 2 to 5 steps below c, so
  // the series climbs through the midpoint.
  const double step = 1.5 + unit(random) * 3, first = c / std::pow(step, 2 + unit(random) * 3);
  // 2..11 levels, each with 1..3 replicates.
  const int levels = 2 + static_cast<int>(random() % 10), replicates = 1 + static_cast<int>(random() % 3);
  // One series in five is noiseless, and the rest get a relative standard deviation of
  // 0.002..0.052.
  std::normal_distribution<double> noise(0.0, unit(random) < 0.2 ? 0.0 : 0.002 + unit(random) * 0.05);
  Series series;
  for (int level = 0; level < levels; ++level) {
    // Linear concentrations are the level times a factor in [1, 2), so they need not rise with the
    // level.
    const double x = logistic ? first * std::pow(step, level) : level * (1 + unit(random));
    const double y = logistic ? d + (a - d) / (1 + std::pow(x / c, b)) : slope * x + intercept;
    for (int r = 0; r < replicates; ++r) {
      series.concentrations.push_back(x);
      // Noise is scaled by the logistic span |a − d| or by |slope|·levels + 1, which keeps it
      // relative to the signal range.
      series.signals.push_back(y + noise(random) * (logistic ? std::abs(a - d) : std::abs(slope) * levels + 1));
    }
  }
  // Fisher–Yates shuffle applied to both vectors with the same swaps, so each concentration keeps
  // its signal.
  for (size_t i = series.signals.size(); i > 1; --i) {
    const size_t j = random() % i;
    std::swap(series.concentrations[i - 1], series.concentrations[j]);
    std::swap(series.signals[i - 1], series.signals[j]);
  }
  return series;
}

// A count, then each pair as two doubles, concentration first.
Bytes standards_record(const Series& series) {
  Bytes bytes;
  engine_test::write_u32(bytes, static_cast<uint32_t>(series.concentrations.size()));
  for (size_t k = 0; k < series.concentrations.size(); ++k) {
    engine_test::write_f64(bytes, series.concentrations[k]);
    engine_test::write_f64(bytes, series.signals[k]);
  }
  return bytes;
}

// Signals across and beyond the standards' range, and ones that are not numbers.
Bytes samples_record(const Series& series, std::mt19937& random) {
  // An empty series has no signals, so 0..1 stands in as the range.
  double low = 0, high = 1;
  if (!series.signals.empty()) {
    low = *std::min_element(series.signals.begin(), series.signals.end());
    high = *std::max_element(series.signals.begin(), series.signals.end());
  }
  const double span = high - low;
  // Draws reach one whole span below the lowest and above the highest standard.
  std::uniform_real_distribution<double> across(low - span, high + span);
  // The exact extremes, NaN and both infinities always come first, so every record holds 65
  // samples.
  std::vector<double> signals = {low, high, std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (int i = 0; i < 60; ++i) signals.push_back(across(random));
  Bytes bytes;
  engine_test::write_u32(bytes, static_cast<uint32_t>(signals.size()));
  for (double signal : signals) engine_test::write_f64(bytes, signal);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  // Needs exactly one argument, the case file path, and exits with 2 otherwise.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CASE_FILE\n", argv[0]);
    return 2;
  }
  std::mt19937 random(20261215);
  std::mt19937 low_parts(16);  // apart from `random`, so that the 8-bit cases stay as they were
  CaseWriter writer;
  // Helpers to build arguments, with `out` standing for the output block in any call.
  auto literal = [](uint32_t value) { return Argument{kLiteral, value}; };
  auto buffer = [](uint32_t index) { return Argument{kBuffer, index}; };
  const Argument out{kOutput, 0};

  // From a single pixel up to 513×301, with odd and prime sides.
  const uint32_t sizes[][2] = {{1, 1}, {2, 5}, {9, 9}, {37, 23}, {101, 67}, {160, 120}, {257, 131}, {513, 301}};
  for (const auto& size : sizes) {
    // Every generated case below draws from `random` in a fixed order, so changing any earlier
    // call changes all later inputs.
    const uint32_t w = size[0], h = size[1], pixels = w * h;
    for (bool dark_spots : {true, false}) {
      const Raster raster = blot(w, h, dark_spots, random);
      const uint32_t gray = writer.add_buffer(raster.gray);
      const uint32_t rgba = writer.add_buffer(rgba_of(raster, random));

      writer.run(kGray, {buffer(rgba), literal(4 * pixels), literal(w), literal(h), out}, pixels);
      // A buffer length one byte short of w·h·4.
      writer.run(kGray, {buffer(rgba), literal(4 * pixels - 1), literal(w), literal(h), out}, pixels);
      // Four-byte output blocks hold scalar results.
      writer.run(kPolarity, {buffer(gray), literal(pixels), literal(w), literal(h)}, 4);
      writer.run(kMembranePolarity, {buffer(gray), literal(pixels), literal(w), literal(h)}, 4);
      // The threshold methods, and one code past them.
      for (uint32_t method = fh::kOtsu; method <= fh::kAdaptive + 1; ++method) {
        writer.run(kThreshold, {buffer(gray), literal(pixels), literal(method)}, 4);
      }
      writer.run(kOpening, {buffer(gray), literal(pixels), literal(w), literal(h), out}, pixels);

      // Detection uses the polarity that matches how the raster was drawn.
      const uint32_t polarity = dark_spots ? fh::kDarkOnLight : fh::kLightOnDark;
      for (uint32_t method = fh::kOtsu; method <= fh::kAdaptive; ++method) {
        // Fifteen sensitivities from 0.30 to 1.00 in steps of 0.05.
        for (int step = 0; step <= 14; ++step) {
          const auto sensitivity = static_cast<float>(0.30 + 0.05 * step);
          // Room for 1024 circle records, passed both as the capacity argument and as the output
          // block size.
          const uint32_t capacity = engine_test::list_length(1024, fh::circle_record::kBytes);
          writer.run(kDetect,
                     {buffer(gray), literal(pixels), literal(w), literal(h),
                      literal(engine_test::float_bits(sensitivity)), literal(polarity), literal(method), out,
                      literal(capacity)},
                     capacity);
        }
      }

      const Bytes rois = roi_list(raster, random);
      const uint32_t roi_buffer = writer.add_buffer(rois);
      // The ROI count is read back from the record, so it includes the special ROIs.
      const uint32_t roi_count = engine_test::read_u32(rois.data() + fh::list::kCount);
      // One result record for each ROI.
      const uint32_t capacity = engine_test::list_length(roi_count, fh::result_record::kBytes);
      using fh::kAnnular, fh::kGrayscale, fh::kOpticalDensity, fh::kRollingBall;
      constexpr uint32_t kNoBackgroundMethod = 2, kNoQuantMode = 7;  // codes outside the tables
      const Bytes quant_settings[] = {
          settings(kGrayscale, kAnnular, 0, 5.0f),        settings(kOpticalDensity, kAnnular, 0, 5.0f),
          settings(kOpticalDensity, kRollingBall, 60, 5.0f), settings(kGrayscale, kRollingBall, 0, 5.0f),
          settings(kOpticalDensity, kRollingBall, 5, 0.5f),  settings(kGrayscale, kNoBackgroundMethod, 0, 5.0f),
          settings(kNoQuantMode, kRollingBall, 200, 100.0f),
      };
      // Drawn from `low_parts`, so the 16-bit data does not shift the draws of `random`.
      const uint32_t gray16 = writer.add_buffer(sixteen_bit(raster, low_parts));
      const uint32_t rgba16 = writer.add_buffer(sixteen_bit_channels(writer.buffer(rgba), low_parts));

      // Fitting: 8-bit RGBA and 16-bit grey and RGBA pictures shrunk and enlarged.
      const uint32_t new_sizes[][2] = {{std::max(1u, w / 2 + 1), std::max(1u, h / 3 + 1)}, {w + 3, h + 2}};
      for (const auto& size : new_sizes) {
        const uint32_t nw = size[0], nh = size[1];
        // The two literals after the height match the buffer: 4 and 1 for 8-bit RGBA, 1 and 2 for
        // 16-bit grey, 4 and 2 for 16-bit RGBA, with the output sized to match.
        writer.run(kResample, {buffer(rgba), literal(4 * pixels), literal(w), literal(h), literal(4), literal(1),
                               literal(nw), literal(nh), out}, 4 * nw * nh);
        writer.run(kResample, {buffer(gray16), literal(2 * pixels), literal(w), literal(h), literal(1), literal(2),
                               literal(nw), literal(nh), out}, 2 * nw * nh);
        writer.run(kResample, {buffer(rgba16), literal(8 * pixels), literal(w), literal(h), literal(4), literal(2),
                               literal(nw), literal(nh), out}, 8 * nw * nh);
      }
      // The same 16-bit conversion with 4 channels and with 1.
      writer.run(kGray16, {buffer(rgba16), literal(8 * pixels), literal(w), literal(h), literal(4), out}, 2 * pixels);
      writer.run(kGray16, {buffer(gray16), literal(2 * pixels), literal(w), literal(h), literal(1), out}, 2 * pixels);
      // Both channel orders for both 8-bit conversions.
      for (uint32_t order : {fh::kRedFirst, fh::kBlueFirst}) {
        writer.run(kGray8, {buffer(rgba), literal(4 * pixels), literal(w), literal(h), literal(4), literal(order), out},
                   pixels);
        writer.run(kGrayOrdered, {buffer(rgba), literal(4 * pixels), literal(w), literal(h), literal(order), out}, pixels);
      }
      // Each settings record, including the ones with codes outside the tables, runs in both
      // polarities at 8 and 16 bits.
      for (const Bytes& s : quant_settings) {
        const uint32_t settings_buffer = writer.add_buffer(s);
        for (uint32_t quant_polarity : {fh::kDarkOnLight, fh::kLightOnDark}) {
          // The count passed after the ROI buffer is `rois.size()`, the byte length of the ROI
          // record.
          writer.run(kQuantify,
                     {buffer(gray), literal(pixels), literal(w), literal(h), buffer(roi_buffer),
                      literal(static_cast<uint32_t>(rois.size())), buffer(settings_buffer),
                      literal(fh::settings_record::kBytes),
                      literal(quant_polarity), out, literal(capacity)},
                     capacity);
          writer.run(kQuantify16,
                     {buffer(gray16), literal(2 * pixels), literal(w), literal(h), buffer(roi_buffer),
                      literal(static_cast<uint32_t>(rois.size())), buffer(settings_buffer),
                      literal(fh::settings_record::kBytes), literal(quant_polarity), out, literal(capacity)},
                     capacity);
        }
      }
      // Radii run from zero through small to larger than the small rasters.
      for (uint32_t radius : {0u, 1u, 7u, 60u}) {
        writer.run(kBackground, {buffer(gray), literal(pixels), literal(w), literal(h), literal(radius), out},
                   pixels);
        writer.run(kBackground16,
                   {buffer(gray16), literal(2 * pixels), literal(w), literal(h), literal(radius), out}, 2 * pixels);
      }
    }
  }
  // Photographed membranes, where the membrane rule does all its work: candidates, holes and weights.
  for (const engine_test::MembranePhoto& photo : engine_test::membrane_corpus()) {
    // Each photo is staged as a new buffer inside the argument list.
    const uint32_t pixels = photo.width * photo.height;
    writer.run(kMembranePolarity,
               {buffer(writer.add_buffer(photo.gray)), literal(pixels), literal(photo.width), literal(photo.height)}, 4);
  }

  // Standard curves: fits of generated and degenerate series under every model, and each fitted curve
  // read off at samples.
  std::vector<Series> series;
  // Two series in three are logistic and one in three is linear.
  for (int i = 0; i < 60; ++i) series.push_back(standard_series(i % 3 != 0, random));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  series.push_back({{1, 2, 4, 8, 16, 32, 64}, {0, 1, 2, 3, 4, 5, 6}});        // no 4PL minimum
  series.push_back({{1, 2, 4, 8, 16, 32}, {0.1, 0.5, 1.5, 2.5, 1.8, 1.0}});  // not monotone
  series.push_back({{0, 1, 2, 4, 8}, {0.1, 0.2, 0.5, 1, 2}});               // a blank
  // Constant signals.
  series.push_back({{1, 2, 3}, {5, 5, 5}});
  // A concentration that is not a number.
  series.push_back({{1, nan, 3}, {1, 2, 3}});
  // No standards at all.
  series.push_back({{}, {}});
  for (const Series& standards : series) {
    const Bytes record = standards_record(standards);
    const uint32_t standards_buffer = writer.add_buffer(record);
    const uint32_t samples_buffer = writer.add_buffer(samples_record(standards, random));
    // 80 bytes plus 8 for each standard.
    const auto capacity = static_cast<uint32_t>(80 + 8 * standards.concentrations.size());
    // Models 0, 1 and 2.
    for (uint32_t model = 0; model <= 2; ++model) {
      const Bytes curve = writer.run(kFit, {buffer(standards_buffer), literal(static_cast<uint32_t>(record.size())),
                                            literal(model), out, literal(capacity)},
                                     capacity);
      // A fit whose first word is nonzero gets no inversion case.
      if (engine_test::read_u32(curve.data()) != 0) continue;
      // The whole fit output block, canaries included, becomes the curve buffer, with `capacity`
      // as its length.
      const uint32_t curve_buffer = writer.add_buffer(curve);
      // Read back from the staged samples record, so it is 65.
      const uint32_t sample_count = engine_test::read_u32(writer.buffer(samples_buffer).data());
      // Samples take 4 + 8n bytes, and the output takes 4 + 16n, 16 bytes per sample.
      writer.run(kInvert,
                 {buffer(curve_buffer), literal(capacity), buffer(samples_buffer), literal(4 + 8 * sample_count), out,
                  literal(4 + 16 * sample_count)},
                 4 + 16 * sample_count);
    }
  }
  // A raster long enough for the threshold histogram to count pairs of bytes, with an odd tail.
  std::mt19937 long_noise(1);
  // 16 runs of 65536 bytes plus a 63-byte tail.
  Bytes long_gray(16 * 65536 + 63);
  for (size_t i = 0; i < long_gray.size(); ++i) {
    // A ramp from 40 to 189 repeating every 1024 bytes, plus 0..12 of noise, so values lie in
    // 40..201.
    long_gray[i] = static_cast<uint8_t>(40 + i % 1024 * 150 / 1024 + long_noise() % 13);
  }
  const auto long_length = static_cast<uint32_t>(long_gray.size());
  const uint32_t long_buffer = writer.add_buffer(std::move(long_gray));
  // Only the methods from kOtsu through kLi.
  for (uint32_t method = fh::kOtsu; method <= fh::kLi; ++method) {
    writer.run(kThreshold, {buffer(long_buffer), literal(long_length), literal(method)}, 4);
  }
  // Every RGB pixel whose 8-bit luma lies at a half, where only the double-precision sum decides.
  Bytes halves;
  // Walks all 2^24 RGB triples, with red in the low byte.
  for (uint32_t rgb = 0; rgb < (1u << 24); ++rgb) {
    const uint32_t r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb >> 16;
    // With the +500, the test holds exactly when the weighted sum divided by 1000 ends in .5,
    // which is the rounding boundary.
    if ((299 * r + 587 * g + 114 * b + 500) % 1000 == 0) halves.insert(halves.end(), {uint8_t(r), uint8_t(g), uint8_t(b), 0});
  }
  // Four bytes per kept pixel, with alpha zero.
  const auto half_pixels = static_cast<uint32_t>(halves.size() / 4);
  const uint32_t halves_buffer = writer.add_buffer(std::move(halves));
  // All the pixels are passed as one row, half_pixels wide and 1 high.
  writer.run(kGray8, {buffer(halves_buffer), literal(4 * half_pixels), literal(half_pixels), literal(1), literal(4),
                      literal(fh::kRedFirst), out},
             half_pixels);
  // On failure perror reports the path and errno, and the program exits with 1.
  if (!writer.write(argv[1])) {
    std::perror(argv[1]);
    return 1;
  }
  std::printf("%u native cases written to %s\n", writer.case_count(), argv[1]);
  return 0;
}
