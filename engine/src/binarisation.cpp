// Detection's binarisation. The global cut compares eight pixels at once; the adaptive mean comes from
// sliding window sums, exact as a summed-area table would give them.
#include "binarisation.h"

#include "byte_lanes.h"
#include "memory.h"

namespace engine {
namespace {

// Limits a single-precision value to low … high and truncates it toward zero; not a number gives low.
int32_t truncated_within(float value, int32_t low, int32_t high) {
  if (!(value > static_cast<float>(low))) return low;
  if (value >= static_cast<float>(high)) return high;
  return static_cast<int32_t>(value);
}

// The largest factor of a window's area in an adaptive limit: the top level, the largest offset C and one.
constexpr uint64_t kLargestLimitFactor = 255 + 40 + 1;

// The adaptive method's windows of half-width R on a w × h raster, cut off at its edges, and the column
// sums that follow them down the raster.
struct AdaptiveWindows {
  uint64_t w, h, r;

  // Columns [inner_begin(), inner_end()) have the whole window width inside the image.
  uint64_t inner_begin() const { return r + 1 < w ? r + 1 : w; }
  uint64_t inner_end() const { return w >= r + inner_begin() ? w - r : inner_begin(); }

  // The number of columns in the window of column x, and of rows in the window of row y.
  uint64_t columns_at(uint64_t x) const { return span(x, w); }
  uint64_t rows_at(uint64_t y) const { return span(y, h); }

  // The column sums of the window of row 0: rows 0 … R.
  template <typename Sum>
  void start_column_sums(const uint8_t* smoothed, Sum* sums) const {
    const uint64_t w = this->w;
    for (uint64_t x = 0; x < w; ++x) sums[x] = 0;
    for (uint64_t y = 0; y < h && y <= r; ++y) {
      const uint8_t* row = smoothed + y * w;
      for (uint64_t x = 0; x < w; ++x) sums[x] += row[x];
    }
  }

  // Moves the column sums from the window of row y − 1 to that of row y: row y + R enters, row y − R − 1
  // leaves.
  template <typename Sum>
  void move_column_sums(const uint8_t* smoothed, Sum* sums, uint64_t y) const {
    const uint64_t w = this->w;
    const uint8_t* entering = y > 0 && y + r < h ? smoothed + (y + r) * w : nullptr;
    const uint8_t* leaving = y > r ? smoothed + (y - r - 1) * w : nullptr;
    if (entering != nullptr && leaving != nullptr) {
      for (uint64_t x = 0; x < w; ++x) sums[x] += static_cast<Sum>(entering[x]) - leaving[x];
    } else if (entering != nullptr) {
      for (uint64_t x = 0; x < w; ++x) sums[x] += entering[x];
    } else if (leaving != nullptr) {
      for (uint64_t x = 0; x < w; ++x) sums[x] -= leaving[x];
    }
  }

 private:
  // The positions of [i − R, i + R] inside 0 … n − 1.
  uint64_t span(uint64_t i, uint64_t n) const {
    const uint64_t first = i > r ? i - r : 0;
    const uint64_t end = i + r + 1 < n ? i + r + 1 : n;
    return end - first;
  }
};

}  // namespace

void binarise_global(const uint8_t* smoothed, uint8_t* mask, uint64_t pixels, uint32_t level, bool below) {
  const uint64_t flip = below ? ~uint64_t{0} : 0;
  uint64_t i = 0;
  for (; i + kWordBytes <= pixels; i += kWordBytes) {
    store_word(mask + i, bytes_at_least(load_word(smoothed + i), level) ^ flip);
  }
  for (; i < pixels; ++i) mask[i] = (smoothed[i] >= level) != below ? kForeground : 0;
}

// Both ways of comparing every pixel with the integer mean of the window of half-width R around it, cut
// off at the image edges, give the same mask. floor(sum / area) ≥ k holds exactly when sum ≥ k × area, so
// no division is needed: dark spots (v < mean − C) are the pixels with sum ≥ (v + C + 1) × area, light
// spots (v > mean + C) those with sum < (v − C) × area. The window sums come from column sums, which hold
// the current window's rows and follow it down the raster; they are exact, as a summed-area table would
// give them.

// Sums in 64 bits: exact for windows of any size.
void binarise_adaptive_wide(const uint8_t* smoothed, uint8_t* mask, Scratch& scratch, uint32_t width,
                            uint32_t height, int64_t offset, uint64_t half_width, bool dark_spots) {
  const AdaptiveWindows windows{width, height, half_width};
  const uint64_t w = width;
  const uint64_t r = half_width;
  const int64_t level_shift = dark_spots ? offset + 1 : -offset;
  const auto limit = [&](int64_t v, int64_t area) { return (v + level_shift) * area; };
  uint64_t* column_sums = scratch.take<uint64_t>(w);
  windows.start_column_sums(smoothed, column_sums);
  const uint64_t inner_begin = windows.inner_begin();
  const uint64_t inner_end = windows.inner_end();

  for (uint64_t y = 0; y < height; ++y) {
    windows.move_column_sums(smoothed, column_sums, y);
    const auto rows = static_cast<int64_t>(windows.rows_at(y));
    const int64_t inner_area = static_cast<int64_t>(2 * r + 1) * rows;

    const uint8_t* values = smoothed + y * w;
    uint8_t* out = mask + y * w;
    int64_t sum = 0;
    for (uint64_t x = 0; x < w && x <= r; ++x) sum += static_cast<int64_t>(column_sums[x]);
    // Near the left and right edges the window is cut off and its width varies.
    const auto mark_edge_columns = [&](uint64_t begin, uint64_t end) {
      for (uint64_t x = begin; x < end; ++x) {
        if (x > 0 && x + r < w) sum += static_cast<int64_t>(column_sums[x + r]);
        if (x > r) sum -= static_cast<int64_t>(column_sums[x - r - 1]);
        const int64_t area = static_cast<int64_t>(windows.columns_at(x)) * rows;
        out[x] = (sum >= limit(values[x], area)) == dark_spots ? kForeground : 0;
      }
    };
    mark_edge_columns(0, inner_begin);
    for (uint64_t x = inner_begin; x < inner_end; ++x) {
      sum += static_cast<int64_t>(column_sums[x + r]) - static_cast<int64_t>(column_sums[x - r - 1]);
      out[x] = (sum >= limit(values[x], inner_area)) == dark_spots ? kForeground : 0;
    }
    mark_edge_columns(inner_end, w);
  }
}

namespace {

// Marks columns [begin, end) of one row by their window sums (`window_end[x] − prefix[x]`), with
// `area(x)` the area of column x's window.
template <typename Area>
void mark_columns(const uint32_t* prefix, const uint32_t* window_end, const uint8_t* values, uint8_t* out,
                  uint64_t begin, uint64_t end, uint32_t offset, bool dark_spots, Area area) {
  if (dark_spots) {
    for (uint64_t x = begin; x < end; ++x) {
      const uint32_t sum = window_end[x] - prefix[x];
      out[x] = sum >= (values[x] + offset + 1) * area(x) ? kForeground : 0;
    }
  } else {
    for (uint64_t x = begin; x < end; ++x) {
      const uint32_t sum = window_end[x] - prefix[x];
      // Below the offset the limit is not above 0, which no sum lies below.
      out[x] = values[x] > offset && sum < (values[x] - offset) * area(x) ? kForeground : 0;
    }
  }
}

// Writes the running totals of `values` to `totals` and returns the last, four at a time: within four lanes
// by two additions of the lanes shifted, then the total of the lanes before added to all four.
uint32_t running_totals(const uint32_t* values, uint32_t* totals, uint64_t count) {
  typedef uint32_t Lanes __attribute__((vector_size(16)));
  const Lanes zero = {0, 0, 0, 0};
  Lanes before = zero;
  uint64_t x = 0;
  for (; x + 4 <= count; x += 4) {
    Lanes lanes;
    __builtin_memcpy(&lanes, values + x, sizeof lanes);
    lanes += __builtin_shufflevector(zero, lanes, 0, 4, 5, 6);
    lanes += __builtin_shufflevector(zero, lanes, 0, 1, 4, 5);
    lanes += before;
    __builtin_memcpy(totals + x, &lanes, sizeof lanes);
    before = __builtin_shufflevector(lanes, lanes, 3, 3, 3, 3);
  }
  uint32_t total = before[0];
  for (; x < count; ++x) {
    total += values[x];
    totals[x] = total;
  }
  return total;
}

}  // namespace

// Sums and limits in 32 bits: the loops over a row compare several columns at once. A window's sum is
// the difference of two prefix sums of the column sums; the prefix sums may wrap around 2^32, their
// difference is still exact.
void binarise_adaptive_narrow(const uint8_t* smoothed, uint8_t* mask, Scratch& scratch, uint32_t width,
                              uint32_t height, uint32_t offset, uint64_t half_width, bool dark_spots) {
  const AdaptiveWindows windows{width, height, half_width};
  const uint64_t w = width;
  const uint64_t r = half_width;
  uint32_t* column_sums = scratch.take<uint32_t>(w);
  windows.start_column_sums(smoothed, column_sums);
  // prefix[j] is the sum of the column sums left of column j − R, limited to 0 … width: the window of
  // column x spans prefix[x] … prefix[x + 2R + 1].
  uint32_t* prefix = scratch.take<uint32_t>(w + 2 * r + 1);
  for (uint64_t j = 0; j <= r; ++j) prefix[j] = 0;
  // The inner columns share one window area per row; the others, near the left and right edges, take the
  // number of columns of their own windows.
  const uint64_t inner_begin = windows.inner_begin();
  const uint64_t inner_end = windows.inner_end();
  uint32_t* window_columns = scratch.take<uint32_t>(w);
  for (uint64_t x = 0; x < w; ++x) window_columns[x] = static_cast<uint32_t>(windows.columns_at(x));

  for (uint64_t y = 0; y < height; ++y) {
    windows.move_column_sums(smoothed, column_sums, y);
    const uint32_t total = running_totals(column_sums, prefix + r + 1, w);
    for (uint64_t j = r + 1 + w; j < w + 2 * r + 1; ++j) prefix[j] = total;

    const auto rows = static_cast<uint32_t>(windows.rows_at(y));
    const uint8_t* values = smoothed + y * w;
    uint8_t* out = mask + y * w;
    const uint32_t* window_end = prefix + 2 * r + 1;
    const auto edge_area = [=](uint64_t x) { return window_columns[x] * rows; };
    const auto inner_area = static_cast<uint32_t>(2 * r + 1) * rows;
    mark_columns(prefix, window_end, values, out, 0, inner_begin, offset, dark_spots, edge_area);
    mark_columns(prefix, window_end, values, out, inner_begin, inner_end, offset, dark_spots,
                 [=](uint64_t) { return inner_area; });
    mark_columns(prefix, window_end, values, out, inner_end, w, offset, dark_spots, edge_area);
  }
}

bool adaptive_sums_fit_32_bits(uint32_t width, uint32_t height, uint64_t half_width) {
  const uint64_t side = 2 * half_width + 1;
  const uint64_t columns = width < side ? width : side;
  const uint64_t rows = height < side ? height : side;
  return kLargestLimitFactor * columns * rows <= 0xFFFFFFFFu;
}

void binarise_adaptive(const uint8_t* smoothed, uint8_t* mask, Scratch& scratch, uint32_t width, uint32_t height,
                       int32_t offset, uint64_t half_width, bool dark_spots) {
  if (adaptive_sums_fit_32_bits(width, height, half_width)) {
    binarise_adaptive_narrow(smoothed, mask, scratch, width, height, static_cast<uint32_t>(offset), half_width,
                             dark_spots);
  } else {
    binarise_adaptive_wide(smoothed, mask, scratch, width, height, offset, half_width, dark_spots);
  }
}

uint32_t global_cut(uint32_t level, float sensitivity, bool dark_spots) {
  const float offset = (1.0f - sensitivity) * 80.0f;
  const float cut = dark_spots ? static_cast<float>(level) - offset : offset + static_cast<float>(level);
  return static_cast<uint32_t>(truncated_within(cut, 1, 254));
}

int32_t adaptive_offset(float sensitivity) { return truncated_within((1.3f - sensitivity) * 12.0f, 2, 40); }

uint32_t adaptive_half_width(uint32_t width, uint32_t height) {
  const uint32_t longer = width > height ? width : height;
  return longer / 16 > 8 ? longer / 16 : 8;
}

}  // namespace engine
