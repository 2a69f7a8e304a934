// Spot detection: smoothing, binarisation, opening, labelling, measurement, filtering and emission.
//
// Masks hold one byte per pixel, 0 or 0xFF, so that eight pixels can be combined at once in a 64-bit
// word: AND is their minimum, OR their maximum. Components are labelled as runs of foreground pixels
// rather than pixel by pixel; they, their measurements and their order are the same.
#include "detection.h"

#include "memory.h"
#include "operations.h"
#include "records.h"
#include "threshold.h"

namespace engine {
namespace {

constexpr uint8_t kForeground = 0xFF;
constexpr uint64_t kWordBytes = 8;
constexpr uint64_t kEvenBytes = 0x00FF00FF00FF00FFull;  // the low byte of each 16-bit lane
constexpr uint64_t kLaneOnes = 0x0001000100010001ull;  // 1 in each 16-bit lane

inline uint64_t load_word(const uint8_t* p) {
  uint64_t word;
  __builtin_memcpy(&word, p, kWordBytes);
  return word;
}

inline void store_word(uint8_t* p, uint64_t word) { __builtin_memcpy(p, &word, kWordBytes); }

// Bytes that are nonzero become 0xFF, the others 0.
inline uint64_t nonzero_bytes(uint64_t word) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t high_bits = (((word & kLow7) + kLow7) | word) & ~kLow7;
  return (high_bits >> 7) * 0xFF;
}

// Bytes at or above `level` (1 … 255) become 0xFF, the others 0.
inline uint64_t bytes_at_least(uint64_t word, uint32_t level) {
  const uint64_t bias = (256 - uint64_t{level}) * kLaneOnes;  // carries into bit 8 of a lane from `level` on
  const uint64_t even = (((word & kEvenBytes) + bias) >> 8) & kLaneOnes;
  const uint64_t odd = ((((word >> 8) & kEvenBytes) + bias) >> 8) & kLaneOnes;
  return (even | (odd << 8)) * 0xFF;
}

// ---------------------------------------------------------------------------------------------
// Stage 1: smoothing with the binomial weights 1, 4, 6, 4, 1 over 16, each pass rounded to a level.

inline uint8_t binomial(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
  return static_cast<uint8_t>((a + 4 * b + 6 * c + 4 * d + e + 8) / 16);
}

// The binomial filter of eight byte lanes: lane i of the result filters lane i of the five words.
// The weighted sums stay below 4096, so 16-bit lanes hold them without carrying into each other.
inline uint64_t binomial_lanes(uint64_t a, uint64_t b, uint64_t c, uint64_t d, uint64_t e) {
  const auto filter_even_lanes = [](uint64_t a, uint64_t b, uint64_t c, uint64_t d, uint64_t e) {
    const uint64_t sum = a + ((b + c + d) << 2) + (c << 1) + e + 8 * kLaneOnes;
    return (sum >> 4) & kEvenBytes;
  };
  const uint64_t even = filter_even_lanes(a & kEvenBytes, b & kEvenBytes, c & kEvenBytes, d & kEvenBytes,
                                          e & kEvenBytes);
  const uint64_t odd = filter_even_lanes((a >> 8) & kEvenBytes, (b >> 8) & kEvenBytes, (c >> 8) & kEvenBytes,
                                         (d >> 8) & kEvenBytes, (e >> 8) & kEvenBytes);
  return even | (odd << 8);
}

// Horizontal pass over one row; columns outside the row repeat the edge column.
void smooth_row(const uint8_t* in, uint8_t* out, uint64_t width) {
  const auto tap = [&](uint64_t x, int shift) {
    const int64_t column = static_cast<int64_t>(x) + shift;
    if (column < 0) return uint32_t{in[0]};
    if (static_cast<uint64_t>(column) >= width) return uint32_t{in[width - 1]};
    return uint32_t{in[column]};
  };
  const auto smooth_one = [&](uint64_t x) { out[x] = binomial(tap(x, -2), tap(x, -1), tap(x, 0), tap(x, 1), tap(x, 2)); };
  uint64_t x = 0;
  for (; x < 2 && x < width; ++x) smooth_one(x);
  for (; x + kWordBytes + 2 <= width; x += kWordBytes) {
    store_word(out + x, binomial_lanes(load_word(in + x - 2), load_word(in + x - 1), load_word(in + x),
                                       load_word(in + x + 1), load_word(in + x + 2)));
  }
  for (; x < width; ++x) smooth_one(x);
}

// Vertical pass for one row from the five rows around it (edge rows repeated by the caller).
void smooth_column_row(const uint8_t* const rows[5], uint8_t* out, uint64_t width) {
  uint64_t x = 0;
  for (; x + kWordBytes <= width; x += kWordBytes) {
    store_word(out + x, binomial_lanes(load_word(rows[0] + x), load_word(rows[1] + x), load_word(rows[2] + x),
                                       load_word(rows[3] + x), load_word(rows[4] + x)));
  }
  for (; x < width; ++x) out[x] = binomial(rows[0][x], rows[1][x], rows[2][x], rows[3][x], rows[4][x]);
}

void smooth(const uint8_t* gray, uint8_t* first_pass, uint8_t* smoothed, uint32_t width, uint32_t height) {
  for (uint64_t y = 0; y < height; ++y) smooth_row(gray + y * width, first_pass + y * width, width);
  for (int64_t y = 0; y < height; ++y) {
    const uint8_t* rows[5];
    for (int k = 0; k < 5; ++k) {
      int64_t row = y + k - 2;
      row = row < 0 ? 0 : (row >= height ? height - 1 : row);
      rows[k] = first_pass + static_cast<uint64_t>(row) * width;
    }
    smooth_column_row(rows, smoothed + static_cast<uint64_t>(y) * width, width);
  }
}

// ---------------------------------------------------------------------------------------------
// Stage 2: binarisation.

// Limits a single-precision value to low … high and truncates it toward zero; not a number gives low.
int32_t truncated_within(float value, int32_t low, int32_t high) {
  if (!(value > static_cast<float>(low))) return low;
  if (value >= static_cast<float>(high)) return high;
  return static_cast<int32_t>(value);
}

// Foreground where the smoothed level is at least `level` (1 … 255), or, inverted, below it.
void binarise_global(const uint8_t* smoothed, uint8_t* mask, uint64_t pixels, uint32_t level, bool below) {
  const uint64_t flip = below ? ~uint64_t{0} : 0;
  uint64_t i = 0;
  for (; i + kWordBytes <= pixels; i += kWordBytes) {
    store_word(mask + i, bytes_at_least(load_word(smoothed + i), level) ^ flip);
  }
  for (; i < pixels; ++i) mask[i] = (smoothed[i] >= level) != below ? kForeground : 0;
}

// Compares every pixel with the integer mean of the window of half-width R around it, cut off at the
// image edges. The window sums come from a sliding sum over column sums, which hold the current
// window's rows; they are exact, as a summed-area table would give them. floor(sum / area) ≥ k holds
// exactly when sum ≥ k × area, so no division is needed: dark spots (v < mean − C) are the pixels
// with sum ≥ (v + C + 1) × area, light spots (v > mean + C) those with sum < (v − C) × area.
void binarise_adaptive(const uint8_t* smoothed, uint8_t* mask, uint64_t* column_sums, uint32_t width,
                       uint32_t height, int64_t offset, uint64_t half_width, bool dark_spots) {
  const uint64_t w = width;
  const uint64_t h = height;
  const uint64_t r = half_width;
  const int64_t level_shift = dark_spots ? offset + 1 : -offset;
  const auto limit = [&](int64_t v, int64_t area) { return (v + level_shift) * area; };

  for (uint64_t x = 0; x < w; ++x) column_sums[x] = 0;
  for (uint64_t y = 0; y < h && y <= r; ++y) {
    for (uint64_t x = 0; x < w; ++x) column_sums[x] += smoothed[y * w + x];
  }
  // Columns [inner_begin, inner_end) have the whole window width inside the image.
  const uint64_t inner_begin = r + 1 < w ? r + 1 : w;
  const uint64_t inner_end = w >= r + inner_begin ? w - r : inner_begin;
  int64_t inner_limits[256];

  for (uint64_t y = 0; y < h; ++y) {
    // The window's rows move down: row y + R enters, row y − R − 1 leaves.
    const uint8_t* entering = y > 0 && y + r < h ? smoothed + (y + r) * w : nullptr;
    const uint8_t* leaving = y > r ? smoothed + (y - r - 1) * w : nullptr;
    if (entering != nullptr && leaving != nullptr) {
      for (uint64_t x = 0; x < w; ++x) column_sums[x] = column_sums[x] + entering[x] - leaving[x];
    } else if (entering != nullptr) {
      for (uint64_t x = 0; x < w; ++x) column_sums[x] += entering[x];
    } else if (leaving != nullptr) {
      for (uint64_t x = 0; x < w; ++x) column_sums[x] -= leaving[x];
    }
    const uint64_t y0 = y > r ? y - r : 0;
    const uint64_t y1 = y + r + 1 < h ? y + r + 1 : h;
    const int64_t rows = static_cast<int64_t>(y1 - y0);
    const int64_t inner_area = static_cast<int64_t>(2 * r + 1) * rows;
    for (int64_t v = 0; v < 256; ++v) inner_limits[v] = limit(v, inner_area);

    const uint8_t* values = smoothed + y * w;
    uint8_t* out = mask + y * w;
    int64_t sum = 0;
    for (uint64_t x = 0; x < w && x <= r; ++x) sum += static_cast<int64_t>(column_sums[x]);
    // Near the left and right edges the window is cut off and its width varies.
    const auto mark_edge_columns = [&](uint64_t begin, uint64_t end) {
      for (uint64_t x = begin; x < end; ++x) {
        if (x > 0 && x + r < w) sum += static_cast<int64_t>(column_sums[x + r]);
        if (x > r) sum -= static_cast<int64_t>(column_sums[x - r - 1]);
        const uint64_t x0 = x > r ? x - r : 0;
        const uint64_t x1 = x + r + 1 < w ? x + r + 1 : w;
        const int64_t area = static_cast<int64_t>(x1 - x0) * rows;
        out[x] = (sum >= limit(values[x], area)) == dark_spots ? kForeground : 0;
      }
    };
    mark_edge_columns(0, inner_begin);
    for (uint64_t x = inner_begin; x < inner_end; ++x) {
      sum += static_cast<int64_t>(column_sums[x + r]) - static_cast<int64_t>(column_sums[x - r - 1]);
      out[x] = (sum >= inner_limits[values[x]]) == dark_spots ? kForeground : 0;
    }
    mark_edge_columns(inner_end, w);
  }
}

// ---------------------------------------------------------------------------------------------
// Stage 3: 3 × 3 opening, separated into row and column passes. Only pixels with a full 3 × 3
// neighbourhood inside the image are computed; the one-pixel frame is 0 after every pass.

template <bool kErode>
inline uint64_t combine(uint64_t a, uint64_t b, uint64_t c) {
  return kErode ? (a & b & c) : (a | b | c);
}

template <bool kErode>
void row_pass(const uint8_t* in, uint8_t* out, uint64_t width, uint64_t height) {
  for (uint64_t y = 0; y < height; ++y) {
    const uint8_t* row = in + y * width;
    uint8_t* result = out + y * width;
    result[0] = 0;
    result[width - 1] = 0;
    uint64_t x = 1;
    for (; x + kWordBytes + 1 <= width; x += kWordBytes) {
      store_word(result + x, combine<kErode>(load_word(row + x - 1), load_word(row + x), load_word(row + x + 1)));
    }
    for (; x + 1 < width; ++x) result[x] = static_cast<uint8_t>(combine<kErode>(row[x - 1], row[x], row[x + 1]));
  }
}

template <bool kErode>
void column_pass(const uint8_t* in, uint8_t* out, uint64_t width, uint64_t height) {
  __builtin_memset(out, 0, width);
  __builtin_memset(out + (height - 1) * width, 0, width);
  for (uint64_t y = 1; y + 1 < height; ++y) {
    const uint8_t* above = in + (y - 1) * width;
    const uint8_t* row = above + width;
    const uint8_t* below = row + width;
    uint8_t* result = out + y * width;
    uint64_t x = 0;
    for (; x + kWordBytes <= width; x += kWordBytes) {
      store_word(result + x, combine<kErode>(load_word(above + x), load_word(row + x), load_word(below + x)));
    }
    for (; x < width; ++x) result[x] = static_cast<uint8_t>(combine<kErode>(above[x], row[x], below[x]));
  }
}

// Opens a 0/0xFF mask into `out` (which may be the mask itself), using two working rasters.
void open_mask(const uint8_t* mask, uint8_t* out, uint8_t* work_a, uint8_t* work_b, uint32_t width,
               uint32_t height) {
  if (width < 3 || height < 3) {
    __builtin_memset(out, 0, pixel_count(width, height));
    return;
  }
  row_pass<true>(mask, work_a, width, height);
  column_pass<true>(work_a, work_b, width, height);
  row_pass<false>(work_b, work_a, width, height);
  column_pass<false>(work_a, out, width, height);
}

// ---------------------------------------------------------------------------------------------
// Stages 4 and 5: labelling by runs and measurement.

// The first column at or after x whose byte is nonzero (or, with `want_zero`, zero); `width` if none.
uint64_t next_column(const uint8_t* row, uint64_t x, uint64_t width, bool want_zero) {
  const uint64_t flip = want_zero ? ~uint64_t{0} : 0;
  for (; x + kWordBytes <= width; x += kWordBytes) {
    const uint64_t marked = load_word(row + x) ^ flip;
    if (marked != 0) return x + static_cast<uint64_t>(__builtin_ctzll(marked)) / 8;
  }
  for (; x < width; ++x) {
    if ((row[x] == 0) == want_zero) return x;
  }
  return width;
}

uint64_t count_runs(const uint8_t* opened, uint64_t width, uint64_t height) {
  uint64_t runs = 0;
  for (uint64_t y = 0; y < height; ++y) {
    const uint8_t* row = opened + y * width;
    runs += row[0] != 0;
    uint64_t x = 1;
    for (; x + kWordBytes <= width; x += kWordBytes) {
      const uint64_t starts = load_word(row + x) & ~load_word(row + x - 1);
      runs += static_cast<uint64_t>(__builtin_popcountll(starts)) / 8;
    }
    for (; x < width; ++x) runs += row[x] != 0 && row[x - 1] == 0;
  }
  return runs;
}

// A set of runs under union-find, with the measurements of its component kept at its root. Runs are
// numbered in row-major order of their first pixels, so a set's root, its smallest number, is the
// run holding the component's first pixel.
struct RunSet {
  uint32_t parent;
  uint32_t area;
  uint32_t boundary;
  uint64_t column_sum;  // exact sums, which convert to the same doubles as a pixel-by-pixel sum would
  uint64_t row_sum;
};

uint32_t root_of(RunSet* sets, uint32_t run) {
  while (sets[run].parent != run) {
    sets[run].parent = sets[sets[run].parent].parent;
    run = sets[run].parent;
  }
  return run;
}

// Attaches the set with the larger root to the set with the smaller root.
void unite(RunSet* sets, uint32_t a, uint32_t b) {
  uint32_t root_a = root_of(sets, a);
  uint32_t root_b = root_of(sets, b);
  if (root_a == root_b) return;
  if (root_a > root_b) {
    const uint32_t swap = root_a;
    root_a = root_b;
    root_b = swap;
  }
  RunSet& kept = sets[root_a];
  const RunSet& joined = sets[root_b];
  kept.area += joined.area;
  kept.boundary += joined.boundary;
  kept.column_sum += joined.column_sum;
  kept.row_sum += joined.row_sum;
  sets[root_b].parent = root_a;
}

// Pixels of [start, end) in a row that have a 0 to the left, right, above or below: the run's two
// ends, and every inner pixel whose upper or lower neighbour is 0.
uint32_t boundary_of_run(const uint8_t* above, const uint8_t* below, uint64_t start, uint64_t end) {
  if (end - start <= 2) return static_cast<uint32_t>(end - start);
  uint64_t enclosed = 0;
  uint64_t x = start + 1;
  for (; x + kWordBytes <= end - 1; x += kWordBytes) {
    enclosed += static_cast<uint64_t>(__builtin_popcountll(load_word(above + x) & load_word(below + x))) / 8;
  }
  for (; x < end - 1; ++x) enclosed += (above[x] & below[x]) != 0;
  return static_cast<uint32_t>(end - start - enclosed);
}

struct RowRuns {
  uint32_t* start;
  uint32_t* end;  // exclusive
  uint32_t count;
  uint32_t first;  // the number of the row's first run
};

// Labels the opened mask by runs and measures its components. `sets` holds one entry per run.
// The opened mask's frame is 0, so every component pixel has all four neighbours inside the image.
void label_runs(const uint8_t* opened, uint32_t width, uint32_t height, RunSet* sets, RowRuns previous,
                RowRuns current) {
  const uint64_t w = width;
  uint32_t next_run = 0;
  previous.count = 0;
  for (uint64_t y = 1; y + 1 < height; ++y) {
    const uint8_t* row = opened + y * w;
    current.count = 0;
    current.first = next_run;
    uint64_t overlap = 0;  // the first run of the previous row that may touch the current run
    for (uint64_t x = next_column(row, 0, w, false), end = 0; x < w; x = next_column(row, end, w, false)) {
      end = next_column(row, x, w, true);
      const uint64_t length = end - x;
      const uint32_t run = next_run++;
      sets[run] = RunSet{run, static_cast<uint32_t>(length), boundary_of_run(row - w, row + w, x, end),
                         (x + end - 1) * length / 2, y * length};
      current.start[current.count] = static_cast<uint32_t>(x);
      current.end[current.count] = static_cast<uint32_t>(end);
      ++current.count;
      // Runs of the previous row that share a column with this one are 4-connected to it.
      while (overlap < previous.count && previous.end[overlap] <= x) ++overlap;
      for (uint64_t k = overlap; k < previous.count && previous.start[k] < end; ++k) {
        unite(sets, run, previous.first + static_cast<uint32_t>(k));
      }
    }
    const RowRuns done = previous;
    previous = current;
    current = done;
  }
}

// ---------------------------------------------------------------------------------------------
// Stages 6 and 7: description, filtering and emission.

struct Limits {
  uint32_t minimum_area;
  float minimum_circularity;
  uint64_t maximum_area;  // a quarter of the pixels
};
constexpr uint32_t kGlobalMinimumArea = 50;
constexpr float kGlobalMinimumCircularity = 0.7f;
constexpr uint32_t kAdaptiveMinimumArea = 30;
constexpr float kAdaptiveMinimumCircularity = 0.55f;

constexpr uint32_t kRecordBytes = 16;

// Writes the record of an accepted component at `record`; false when the component is rejected.
bool describe(const RunSet& component, const Limits& limits, uint32_t id, uint8_t* record) {
  constexpr float kFourPi = 12.566370964050293f;
  constexpr float kPi = 3.1415927410125732f;
  if (component.area < limits.minimum_area || component.area > limits.maximum_area || component.boundary == 0) {
    return false;
  }
  const float area = static_cast<float>(component.area);
  const float boundary = static_cast<float>(component.boundary);
  const float circularity = (area * kFourPi) / (boundary * boundary);
  if (circularity < limits.minimum_circularity) return false;
  const double pixels = static_cast<double>(component.area);
  store_u32(record, id);
  store_f32(record + 4, static_cast<float>(static_cast<double>(component.column_sum) / pixels));
  store_f32(record + 8, static_cast<float>(static_cast<double>(component.row_sum) / pixels));
  store_f32(record + 12, __builtin_sqrtf(area / kPi));
  return true;
}

// Assembles the result (count, then one record per accepted component in root order) and delivers it.
uint32_t emit(const RunSet* sets, uint64_t runs, const Limits& limits, uint8_t* result, uint32_t out,
              uint32_t capacity) {
  uint32_t count = 0;
  for (uint64_t run = 0; run < runs; ++run) {
    if (sets[run].parent != run) continue;
    if (describe(sets[run], limits, count + 1, result + 4 + uint64_t{kRecordBytes} * count)) ++count;
  }
  store_u32(result, count);
  return deliver(result, 4 + uint64_t{kRecordBytes} * count, out, capacity);
}

constexpr uint32_t kAdaptiveMethod = 4;

ThresholdMethod global_method(uint32_t code) {
  switch (code) {
    case 1:
      return ThresholdMethod::kTriangle;
    case 2:
      return ThresholdMethod::kIsoData;
    case 3:
      return ThresholdMethod::kLi;
    default:
      return ThresholdMethod::kOtsu;
  }
}

}  // namespace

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

uint32_t fh_op_m(uint32_t mask, uint32_t mask_length, uint32_t width, uint32_t height, uint32_t out) {
  const uint64_t pixels = engine::pixel_count(width, height);
  if (pixels == 0 || !engine::raster_input_valid(mask, mask_length, width, height, 1) ||
      !engine::block_in_memory(out, pixels)) {
    return 0;
  }
  engine::Scratch scratch;
  uint8_t* work_a = scratch.take<uint8_t>(pixels);
  uint8_t* work_b = scratch.take<uint8_t>(pixels);
  const uint8_t* in = engine::at(mask);
  uint8_t* result = engine::at(out);
  uint64_t i = 0;
  for (; i + engine::kWordBytes <= pixels; i += engine::kWordBytes) {
    engine::store_word(result + i, engine::nonzero_bytes(engine::load_word(in + i)));
  }
  for (; i < pixels; ++i) result[i] = in[i] != 0 ? engine::kForeground : 0;
  engine::open_mask(result, result, work_a, work_b, width, height);
  return static_cast<uint32_t>(pixels);
}

uint32_t fh_op_d(uint32_t gray, uint32_t gray_length, uint32_t width, uint32_t height, uint32_t sensitivity_bits,
                 uint32_t polarity, uint32_t method, uint32_t out, uint32_t out_capacity) {
  if (!engine::raster_input_valid(gray, gray_length, width, height, 1) ||
      !engine::block_in_memory(out, out_capacity)) {
    return 0;
  }
  const uint64_t pixels = engine::pixel_count(width, height);
  const bool dark_spots = polarity == 0;
  const bool adaptive = method == engine::kAdaptiveMethod;
  const float sensitivity = engine::f32_from_bits(sensitivity_bits);
  engine::Scratch scratch;
  if (pixels == 0) {
    uint8_t empty[4];
    engine::store_u32(empty, 0);
    return engine::deliver(empty, sizeof empty, out, out_capacity);
  }

  // The mask and, after it, the opened mask take the first pass's raster; the opening works in the
  // smoothed raster's place once binarisation is done.
  uint8_t* first_pass = scratch.take<uint8_t>(pixels);
  uint8_t* smoothed = scratch.take<uint8_t>(pixels);
  uint8_t* work = scratch.take<uint8_t>(pixels);
  uint8_t* mask = first_pass;
  engine::smooth(engine::at(gray), first_pass, smoothed, width, height);
  if (adaptive) {
    uint64_t* column_sums = scratch.take<uint64_t>(width);
    engine::binarise_adaptive(smoothed, mask, column_sums, width, height, engine::adaptive_offset(sensitivity),
                              engine::adaptive_half_width(width, height), dark_spots);
  } else {
    const engine::Histogram histogram = engine::histogram_of(smoothed, pixels);
    const uint32_t level = engine::threshold_level(engine::global_method(method), histogram);
    const uint32_t cut = engine::global_cut(level, sensitivity, dark_spots);
    // Dark: below the cut. Light: above it, that is at least one level higher.
    engine::binarise_global(smoothed, mask, pixels, dark_spots ? cut : cut + 1, dark_spots);
  }
  uint8_t* opened = mask;
  engine::open_mask(mask, opened, smoothed, work, width, height);

  const uint64_t runs = engine::count_runs(opened, width, height);
  const uint64_t row_capacity = uint64_t{width} / 2 + 1;
  engine::RowRuns previous{scratch.take<uint32_t>(row_capacity), scratch.take<uint32_t>(row_capacity), 0, 0};
  engine::RowRuns current{scratch.take<uint32_t>(row_capacity), scratch.take<uint32_t>(row_capacity), 0, 0};
  engine::RunSet* sets = scratch.take<engine::RunSet>(runs);
  engine::label_runs(opened, width, height, sets, previous, current);

  const engine::Limits limits =
      adaptive ? engine::Limits{engine::kAdaptiveMinimumArea, engine::kAdaptiveMinimumCircularity, pixels / 4}
               : engine::Limits{engine::kGlobalMinimumArea, engine::kGlobalMinimumCircularity, pixels / 4};
  // Every accepted component is a set of runs and holds at least the minimum area.
  const uint64_t most_spots = runs < pixels / limits.minimum_area ? runs : pixels / limits.minimum_area;
  uint8_t* result = scratch.take<uint8_t>(4 + uint64_t{engine::kRecordBytes} * most_spots);
  return engine::emit(sets, runs, limits, result, out, out_capacity);
}
