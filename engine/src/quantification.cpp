// Quantification of circular ROIs: per ROI the grey-level statistics over its pixel disc, a local background
// (the median of the annular ring around it, or the mean of the rolling-ball background over its disc), and
// the measures derived from them, relative to the strongest ROI of the call.
#include "contract.h"
#include "logarithm.h"
#include "memory.h"
#include "record_access.h"
#include "remembered_background.h"

using engine::at;

namespace {

namespace roi_record = fh::circle_record;
namespace settings_record = fh::settings_record;
namespace result_record = fh::result_record;

// Where record k of a list starts.
uint64_t record_at(uint64_t k, uint64_t record_bytes) { return fh::list::kFirstRecord + record_bytes * k; }

struct Settings {
  uint32_t quant_mode;
  uint32_t background_method;
  uint32_t rolling_ball_radius;
  float saturation_warn_percent;
};

struct Roi {
  uint32_t id;
  float cx, cy, radius;
};

struct Raster {
  const uint8_t* levels;
  uint32_t width, height;
};

// The scan window of a disc: rows and columns, both ends included; empty when a first index exceeds its last.
struct Window {
  uint64_t first_row, last_row, first_column, last_column;
};

// A lower window bound as an index: truncated, with negative values and NaN giving 0.
uint64_t lower_index(float bound) {
  if (!(bound > 0.0f)) return 0;
  if (bound >= 4294967296.0f) return uint64_t{1} << 32;  // beyond every pixel
  return static_cast<uint64_t>(bound);
}

// An upper window bound as an index no greater than `last`: truncated, with negative values giving 0 and
// NaN giving `last`.
uint64_t upper_index(float bound, uint32_t last) {
  if (bound != bound) return last;
  if (!(bound > 0.0f)) return 0;
  if (bound >= 4294967296.0f) return last;
  const uint64_t index = static_cast<uint64_t>(bound);
  return index < last ? index : last;
}

Window scan_window(const Raster& raster, float cx, float cy, float radius) {
  return Window{lower_index(cy - radius), upper_index(cy + radius + 0.999f, raster.height - 1),
                lower_index(cx - radius), upper_index(cx + radius + 0.999f, raster.width - 1)};
}

// The pixels of one row of the window that pass dy² + dx² ≤ limit (single precision, dx = x − cx): one run,
// because the rounded test only grows with |x − cx|.
struct RowRun {
  uint32_t first, last;
};

// Finds the run among columns first … last, or returns false when there is none. The ends come from a
// square-root estimate and are then settled with the exact test.
bool find_run(float cx, float dy_squared, float limit, uint32_t first, uint32_t last, RowRun& run) {
  const auto inside = [&](uint32_t x) {
    const float dx = static_cast<float>(x) - cx;
    return dy_squared + dx * dx <= limit;
  };
  if (cx != cx) return false;
  // The column nearest to cx has the smallest |dx|: if it fails, every column does.
  uint32_t start;
  if (!(double{cx} > first)) {
    start = first;
  } else if (!(double{cx} < last)) {
    start = last;
  } else {
    start = static_cast<uint32_t>(cx);
    if (!inside(start)) ++start;
  }
  if (!inside(start)) return false;

  const double reach = double{limit} - double{dy_squared};
  // NaN only for an infinite limit and distance, where every column passes.
  const double half = reach > 0 ? __builtin_sqrt(reach) : (reach == reach ? 0.0 : __builtin_inf());

  const double right = double{cx} + half;
  uint32_t end = !(right < last) ? last : (right <= start ? start : static_cast<uint32_t>(right));
  if (inside(end)) {
    while (end < last && inside(end + 1)) ++end;
  } else {
    do --end;
    while (!inside(end));
  }

  const double left = double{cx} - half;
  uint32_t begin = start;
  if (!(left > first)) {
    begin = first;
  } else if (left < start) {
    begin = static_cast<uint32_t>(left);
    if (begin < left) ++begin;
  }
  if (inside(begin)) {
    while (begin > first && inside(begin - 1)) --begin;
  } else {
    do ++begin;
    while (!inside(begin));
  }
  run = RowRun{begin, end};
  return true;
}

// Calls visit(y, dy², run) for every row y of the window, from the top, that has pixels whose squared
// distance from (cx, cy) is at most `limit`.
template <typename Visit>
void for_each_run(const Window& window, float cx, float cy, float limit, Visit visit) {
  if (window.first_row > window.last_row || window.first_column > window.last_column) return;
  const auto first_column = static_cast<uint32_t>(window.first_column);
  const auto last_column = static_cast<uint32_t>(window.last_column);
  for (uint64_t y = window.first_row; y <= window.last_row; ++y) {
    const float dy = static_cast<float>(y) - cy;
    RowRun run;
    if (find_run(cx, dy * dy, limit, first_column, last_column, run)) visit(y, dy * dy, run);
  }
}

struct DiscStatistics {
  uint64_t count = 0;      // N
  uint64_t sum = 0;        // S
  uint64_t saturated = 0;  // N255
  float background_sum = 0.0f;
};

// Grey-level statistics over the disc of radius r, and with a background image the sum of its values over
// the same pixels in scan order.
DiscStatistics disc_statistics(const Raster& raster, const float* background, const Roi& roi) {
  DiscStatistics statistics;
  const Window window = scan_window(raster, roi.cx, roi.cy, roi.radius);
  for_each_run(window, roi.cx, roi.cy, roi.radius * roi.radius, [&](uint64_t y, float, const RowRun& run) {
    const uint64_t row = y * raster.width;
    const uint8_t* levels = raster.levels + row;
    uint64_t sum = 0;
    uint64_t saturated = 0;
    for (uint32_t x = run.first; x <= run.last; ++x) {
      sum += levels[x];
      saturated += levels[x] == 255;
    }
    statistics.count += uint64_t{run.last} - run.first + 1;
    statistics.sum += sum;
    statistics.saturated += saturated;
    if (background != nullptr) {
      float background_sum = statistics.background_sum;
      for (uint32_t x = run.first; x <= run.last; ++x) background_sum += background[row + x];
      statistics.background_sum = background_sum;
    }
  });
  return statistics;
}

// Counts of the grey levels of a ring, in place of its sorted values. A count never exceeds the raster's
// pixel count, which fits 32 bits.
struct LevelCounts {
  uint32_t of_level[256];
  uint64_t total;

  LevelCounts() : total(0) {
    for (uint32_t& count : of_level) count = 0;
  }

  void add(const uint8_t* levels, uint32_t first, uint32_t last) {
    for (uint32_t x = first; x <= last; ++x) ++of_level[levels[x]];
    total += uint64_t{last} - first + 1;
  }

  // The value at position `index` of the ascending order.
  uint32_t at_position(uint64_t index) const {
    uint32_t level = 0;
    for (uint64_t seen = of_level[0]; seen <= index; seen += of_level[++level]) {
    }
    return level;
  }
};

// Median of the grey levels with r·r < d² ≤ (2r)·(2r): the middle of the values kept after trimming 30 % at
// each end of the ascending order; 0 without ring pixels.
float annular_background(const Raster& raster, const Roi& roi) {
  const float outer = roi.radius + roi.radius;
  const float inner_limit = roi.radius * roi.radius;
  LevelCounts counts;
  const Window window = scan_window(raster, roi.cx, roi.cy, outer);
  for_each_run(window, roi.cx, roi.cy, outer * outer, [&](uint64_t y, float dy_squared, const RowRun& run) {
    const uint8_t* levels = raster.levels + y * raster.width;
    RowRun hole;
    if (find_run(roi.cx, dy_squared, inner_limit, run.first, run.last, hole)) {
      if (hole.first > run.first) counts.add(levels, run.first, hole.first - 1);
      if (hole.last < run.last) counts.add(levels, hole.last + 1, run.last);
    } else {
      counts.add(levels, run.first, run.last);
    }
  });
  const uint64_t m = counts.total;
  if (m == 0) return 0.0f;
  const uint64_t trimmed = 30 * m / 100;
  const uint64_t kept = m - 2 * trimmed;
  const uint64_t middle = trimmed + kept / 2;
  if (kept % 2 == 1) return static_cast<float>(counts.at_position(middle));
  return static_cast<float>(counts.at_position(middle - 1) + counts.at_position(middle)) * 0.5f;
}

// Writes the measurement record of one ROI at `record` (already zeroed) and returns its corrected signal.
float measure(const Raster& raster, const float* background_image, const Settings& settings, uint32_t polarity,
              const Roi& roi, uint8_t* record) {
  DiscStatistics disc;
  float background = 0.0f;
  if (raster.width != 0 && raster.height != 0) {
    disc = disc_statistics(raster, background_image, roi);
    if (settings.background_method == fh::kAnnular) {
      background = annular_background(raster, roi);
    } else if (settings.background_method == fh::kRollingBall && disc.count > 0) {
      background = disc.background_sum / static_cast<float>(disc.count);
    }
  }

  const float count = static_cast<float>(disc.count);
  float mean = 0.0f;
  float saturated_percent = 0.0f;
  float integrated_density = 0.0f;
  if (disc.count > 0) {
    mean = static_cast<float>(disc.sum) / count;
    saturated_percent = static_cast<float>(disc.saturated) * 100.0f / count;
    integrated_density = mean * count;
  }

  float corrected = polarity == fh::kDarkOnLight ? background - mean : mean - background;
  if (!(corrected >= 0.0f)) corrected = 0.0f;
  const float raw_integrated_density = static_cast<float>(disc.sum);
  const float ctcf = raw_integrated_density - count * background;

  uint32_t od_bits = fh::kNotComputedBits;
  if (settings.quant_mode == fh::kOpticalDensity && mean > 0.0f) {
    float od = engine::log10_single(255.0f / mean);
    if (!(od >= 0.0f)) od = 0.0f;
    __builtin_memcpy(&od_bits, &od, 4);
  }

  engine::store_u32(record + result_record::kId, roi.id);
  engine::store_u32(record + result_record::kType, fh::kSample);
  engine::store_f32(record + result_record::kMean, mean);
  engine::store_f32(record + result_record::kIntegratedDensity, integrated_density);
  engine::store_f32(record + result_record::kBackground, background);
  engine::store_f32(record + result_record::kCorrected, corrected);
  record[result_record::kSaturated] = saturated_percent >= settings.saturation_warn_percent ? 1 : 0;
  engine::store_f32(record + result_record::kSaturatedPercent, saturated_percent);
  engine::store_f32(record + result_record::kRawIntDen, raw_integrated_density);
  engine::store_f32(record + result_record::kCtcf, ctcf);
  engine::store_u32(record + result_record::kOd, od_bits);
  return corrected;
}

}  // namespace

uint32_t fh_op_q(uint32_t gray, uint32_t gray_length, uint32_t width, uint32_t height, uint32_t rois,
                 uint32_t rois_length, uint32_t settings, uint32_t settings_length, uint32_t polarity, uint32_t out,
                 uint32_t out_capacity) {
  if (gray == 0 || rois == 0 || settings == 0 || out == 0) return 0;
  if (!engine::raster_input_valid(gray, gray_length, width, height, 1)) return 0;
  if (rois_length < 4 || !engine::block_in_memory(rois, rois_length)) return 0;
  const uint8_t* roi_list = at(rois);
  const uint32_t count = engine::load_u32(roi_list + fh::list::kCount);
  if (rois_length != record_at(count, roi_record::kBytes)) return 0;
  if (settings_length < settings_record::kBytes || !engine::block_in_memory(settings, settings_length)) return 0;
  if (!engine::block_in_memory(out, out_capacity)) return 0;
  // The result's length follows from the count alone: one that cannot fit is not computed at all.
  const uint64_t result_length = record_at(count, result_record::kBytes);
  if (result_length > out_capacity) return 0;

  engine::Scratch scratch;
  const uint8_t* settings_bytes = at(settings);
  const Settings chosen{engine::load_u32(settings_bytes + settings_record::kQuantMode),
                        engine::load_u32(settings_bytes + settings_record::kBackgroundMethod),
                        engine::load_u32(settings_bytes + settings_record::kRollingBallRadius),
                        engine::load_f32(settings_bytes + settings_record::kSaturationWarnPercent)};
  const Raster raster{at(gray), width, height};

  uint8_t* result = scratch.take<uint8_t>(result_length);
  __builtin_memset(result, 0, result_length);
  engine::store_u32(result + fh::list::kCount, count);

  const float* background_image = nullptr;
  if (count > 0 && chosen.background_method == fh::kRollingBall) {
    background_image = engine::remembered_rolling_ball_background(scratch, raster.levels, width, height,
                                                                  chosen.rolling_ball_radius,
                                                                  polarity == fh::kDarkOnLight);
  }

  float strongest = 0.0f;
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* circle = roi_list + record_at(k, roi_record::kBytes);
    const Roi roi{engine::load_u32(circle + roi_record::kId), engine::load_f32(circle + roi_record::kCx),
                  engine::load_f32(circle + roi_record::kCy), engine::load_f32(circle + roi_record::kRadius)};
    const float corrected =
        measure(raster, background_image, chosen, polarity, roi, result + record_at(k, result_record::kBytes));
    if (corrected > strongest) strongest = corrected;
  }

  if (strongest > 0.0f) {
    for (uint32_t k = 0; k < count; ++k) {
      uint8_t* record = result + record_at(k, result_record::kBytes);
      engine::store_f32(record + result_record::kRelativePercent,
                        engine::load_f32(record + result_record::kCorrected) * 100.0f / strongest);
    }
  }
  return engine::deliver(result, result_length, out, out_capacity);
}
