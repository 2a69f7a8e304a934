/*
 * Builds deterministic benchmark inputs as byte vectors: a seeded 4096 × 4096 dot-blot raster and
 * its RGBA form, ROI lists, quantification settings records, and a standard series with sample
 * signals. It can also write all of them to files. The two rasters are built on first use and
 * cached for the process. A 96-ROI list reuses the dot_x and dot_y centres that make_blot draws,
 * so those ROIs sit on the dots.
 */
#include "workloads.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "contract.h"

namespace engine_bench {
namespace {

// Their product, 96, is the ROI count for which roi_records places one ROI per dot.
constexpr uint32_t kDotRows = 8;
constexpr uint32_t kDotColumns = 12;
constexpr float kDotRadius = 70.0f;

// The centre of a grid cell: column 0 gives 170.7 and column 11 gives 3925.3, row 0 gives 256 and
// row 7 gives 3840. With radius 70 every dot lies inside the image, so make_blot never indexes
// outside the raster.
float dot_x(uint32_t column) { return (static_cast<float>(column) + 0.5f) * kSide / kDotColumns; }
float dot_y(uint32_t row) { return (static_cast<float>(row) + 0.5f) * kSide / kDotRows; }

// Writes a 4-byte value (an unsigned integer or a single-precision real) little-endian at `offset`.
template <typename Value>
void put_at(Bytes& bytes, size_t offset, Value value) {
  static_assert(sizeof(Value) == 4);
  std::memcpy(bytes.data() + offset, &value, 4);
}

void put_u32(Bytes& bytes, uint32_t value) {
  const size_t at = bytes.size();
  bytes.resize(at + 4);
  put_at(bytes, at, value);
}

void put_f64(Bytes& bytes, double value) {
  const size_t at = bytes.size();
  bytes.resize(at + 8);
  std::memcpy(bytes.data() + at, &value, 8);
}

Bytes make_blot() {
  Bytes gray(size_t{kSide} * kSide);
  // The fixed seed gives the same blot on every run, for the native benchmarks and for the files
  // written for the module's.
  std::mt19937 random(96);
  std::uniform_int_distribution<int> noise(-6, 6);
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      // The background adds 0 to 24 across x and subtracts 0 to 14 down y, plus noise of ±6, so
      // values run from 190 to 240 and fit a byte.
      gray[size_t{y} * kSide + x] = static_cast<uint8_t>(210 + 25 * x / kSide - 15 * y / kSide + noise(random));
    }
  }
  for (uint32_t row = 0; row < kDotRows; ++row) {
    for (uint32_t column = 0; column < kDotColumns; ++column) {
      const float cx = dot_x(column), cy = dot_y(row);
      // Each dot gets its own level from its index: dot 0 is 40 and dot 95 is 40 + 123.5,
      // truncated to 163. Every dot is therefore darker than the background.
      const int level = 40 + static_cast<int>((row * kDotColumns + column) * 1.3);
      for (int y = static_cast<int>(cy - kDotRadius); y <= static_cast<int>(cy + kDotRadius); ++y) {
        for (int x = static_cast<int>(cx - kDotRadius); x <= static_cast<int>(cx + kDotRadius); ++x) {
          if (std::hypot(x - cx, y - cy) <= kDotRadius) {
            // With noise the dot levels run from 34 to 169.
            gray[size_t(y) * kSide + size_t(x)] = static_cast<uint8_t>(std::clamp(level + noise(random), 0, 255));
          }
        }
      }
    }
  }
  return gray;
}

// The file is always closed. The result is false on a short write or a failed close.
bool write_file(const std::string& path, const Bytes& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

const Bytes& blot_gray() {
  // Built once, on the first call; later calls return the same vector.
  static const Bytes gray = make_blot();
  return gray;
}

const Bytes& blot_rgba() {
  // R is gray + 12 capped at 255, G is gray, B is gray − 20 floored at 0, and A is opaque. For
  // example, gray 230 becomes 242, 230, 210, 255.
  static const Bytes rgba = [] {
    const Bytes& gray = blot_gray();
    Bytes pixels(gray.size() * 4);
    for (size_t i = 0; i < gray.size(); ++i) {
      pixels[4 * i] = static_cast<uint8_t>(std::min(gray[i] + 12, 255));
      pixels[4 * i + 1] = gray[i];
      pixels[4 * i + 2] = static_cast<uint8_t>(std::max(gray[i] - 20, 0));
      pixels[4 * i + 3] = 255;
    }
    return pixels;
  }();
  return rgba;
}

Bytes roi_records(uint32_t count) {
  namespace circle = fh::circle_record;
  Bytes records(fh::list::kFirstRecord + size_t{count} * circle::kBytes);
  put_at(records, fh::list::kCount, count);
  // For 1024 ROIs the side is 32, giving centres at 64 + 128·k. For a count of 0 the loop never
  // runs, so this value is never used as a divisor.
  const auto side = static_cast<uint32_t>(std::ceil(std::sqrt(static_cast<double>(count))));
  for (uint32_t i = 0; i < count; ++i) {
    // Only exactly 96 ROIs use the dot centres; any other count uses the square grid.
    const bool on_dots = count == kDotRows * kDotColumns;
    const float cx = on_dots ? dot_x(i % kDotColumns) : (static_cast<float>(i % side) + 0.5f) * kSide / side;
    const float cy = on_dots ? dot_y(i / kDotColumns) : (static_cast<float>(i / side) + 0.5f) * kSide / side;
    const size_t record = fh::list::kFirstRecord + size_t{i} * circle::kBytes;
    put_at(records, record + circle::kId, i + 1);
    // These offsets shift each centre by a fraction of a pixel.
    put_at(records, record + circle::kCx, cx + 0.3f);
    put_at(records, record + circle::kCy, cy - 0.2f);
    put_at(records, record + circle::kRadius, 20.0f);
  }
  return records;
}

Bytes settings_record(uint32_t background_method, uint32_t radius) {
  namespace layout = fh::settings_record;
  // The vector is zero-initialised, so every field not set below is 0.
  Bytes settings(layout::kBytes);
  put_at(settings, layout::kQuantMode, uint32_t{fh::kGrayscale});
  put_at(settings, layout::kBackgroundMethod, background_method);
  put_at(settings, layout::kRollingBallRadius, radius);
  put_at(settings, layout::kSaturationWarnPercent, 5.0f);
  return settings;
}

Bytes annular_settings() { return settings_record(fh::kAnnular, 0); }

Bytes rolling_ball_settings(uint32_t radius) { return settings_record(fh::kRollingBall, radius); }

Bytes curve_standards() {
  // Each concentration is half the previous one, and the signal falls with it.
  const double concentrations[] = {1000, 500, 250, 125, 62.5, 31.25, 15.625, 7.8125};
  const double signals[] = {2.893, 2.408, 1.620, 0.969, 0.535, 0.291, 0.176, 0.109};
  Bytes record;
  // A count of 8, then eight pairs of f64 concentration and signal: 4 + 16·8 = 132 bytes.
  put_u32(record, 8);
  for (int k = 0; k < 8; ++k) {
    put_f64(record, concentrations[k]);
    put_f64(record, signals[k]);
  }
  return record;
}

Bytes curve_samples(uint32_t count) {
  Bytes record;
  put_u32(record, count);
  // For 1024 samples the signals run from 0.05 at k = 0 to 3.047 at k = 1023. That range is below
  // the lowest standard (0.109) and above the highest (2.893).
  for (uint32_t k = 0; k < count; ++k) put_f64(record, 0.05 + 3.0 * k / count);
  return record;
}

bool write_workloads(const std::string& directory) {
  // The && chain stops at the first failed write, so later files are not written. fopen does not
  // create directories, so the directory must already exist.
  return write_file(directory + "/gray.bin", blot_gray()) && write_file(directory + "/rgba.bin", blot_rgba()) &&
         write_file(directory + "/rois-96.bin", roi_records(96)) &&
         write_file(directory + "/rois-1024.bin", roi_records(1024)) &&
         write_file(directory + "/annular.bin", annular_settings()) &&
         write_file(directory + "/rolling-ball-60.bin", rolling_ball_settings(60)) &&
         write_file(directory + "/standards-8.bin", curve_standards()) &&
         write_file(directory + "/samples-1024.bin", curve_samples(1024));
}

}  // namespace engine_bench
