// Detection's smoothing, eight pixels at a time where the whole five-pixel neighbourhood is inside a row.
#include "smoothing.h"

#include "byte_lanes.h"

namespace engine {
namespace {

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

}  // namespace

// The vertical pass of row y needs the horizontal passes of rows y − 2 … y + 2 (edge rows repeated): they
// are made as they are first needed, into five rows of room by their row number modulo 5, so that they
// stay in the processor's cache.
void smooth(const uint8_t* gray, uint8_t* room, uint8_t* smoothed, uint32_t width, uint32_t height) {
  const uint64_t w = width;
  const int64_t last = int64_t{height} - 1;
  const auto first_pass_of = [&](int64_t row) { return room + static_cast<uint64_t>(row % 5) * w; };
  int64_t made = -1;  // the last row whose horizontal pass is in the room
  for (int64_t y = 0; y <= last; ++y) {
    for (; made < y + 2 && made < last; ++made) {
      smooth_row(gray + static_cast<uint64_t>(made + 1) * w, first_pass_of(made + 1), w);
    }
    const uint8_t* rows[5];
    for (int k = 0; k < 5; ++k) {
      int64_t row = y + k - 2;
      rows[k] = first_pass_of(row < 0 ? 0 : (row > last ? last : row));
    }
    smooth_column_row(rows, smoothed + static_cast<uint64_t>(y) * w, w);
  }
}

}  // namespace engine
