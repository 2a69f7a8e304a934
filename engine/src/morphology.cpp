// The 3 × 3 opening, separated into row and column passes of eight pixels at a time, and `fh_op_m`.
#include "morphology.h"

#include "byte_lanes.h"
#include "contract.h"
#include "memory.h"
#include "record_access.h"

namespace engine {
namespace {

template <bool kErode>
inline uint64_t combine(uint64_t a, uint64_t b, uint64_t c) {
  return kErode ? (a & b & c) : (a | b | c);
}

// One row of a row pass: the two end columns 0, every other column combined with its neighbours.
template <bool kErode>
void row_pass(const uint8_t* row, uint8_t* result, uint64_t width) {
  result[0] = 0;
  result[width - 1] = 0;
  uint64_t x = 1;
  for (; x + kWordBytes + 1 <= width; x += kWordBytes) {
    store_word(result + x, combine<kErode>(load_word(row + x - 1), load_word(row + x), load_word(row + x + 1)));
  }
  for (; x + 1 < width; ++x) result[x] = static_cast<uint8_t>(combine<kErode>(row[x - 1], row[x], row[x + 1]));
}

// One row of a column pass: the row combined with the rows above and below it.
template <bool kErode>
void column_pass(const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* result, uint64_t width) {
  uint64_t x = 0;
  for (; x + kWordBytes <= width; x += kWordBytes) {
    store_word(result + x, combine<kErode>(load_word(above + x), load_word(row + x), load_word(below + x)));
  }
  for (; x < width; ++x) result[x] = static_cast<uint8_t>(combine<kErode>(above[x], row[x], below[x]));
}

}  // namespace

// The four passes run a row at a time, each row as soon as the rows it needs are there, so that the
// rows in between stay in the processor's cache: row t of the mask gives the erosion's row pass of row
// t, its column pass of row t − 1 and the dilation's row pass of that, and the opening's row t − 2. Rows
// 0 and height − 1 of the erosion, and so of the dilation's row pass, are 0. Row t − 2 of `out` is
// written only after row t of the mask has been read, so `out` may be the mask.
void open_mask(const uint8_t* mask, uint8_t* out, uint8_t* room, uint32_t width, uint32_t height) {
  const uint64_t w = width;
  const uint64_t h = height;
  if (width < 3 || height < 3) {
    __builtin_memset(out, 0, pixel_count(width, height));
    return;
  }
  // The erosion's row passes of the last three rows, the erosion of one row, and the dilation's row
  // passes of the last three rows, each by its row number modulo 3.
  uint8_t* const eroding[3] = {room, room + w, room + 2 * w};
  uint8_t* const eroded = room + 3 * w;
  uint8_t* const dilating[3] = {room + 4 * w, room + 5 * w, room + 6 * w};
  __builtin_memset(dilating[0], 0, w);
  for (uint64_t t = 0; t < h; ++t) {
    row_pass<true>(mask + t * w, eroding[t % 3], w);
    if (t < 2) continue;
    const uint64_t s = t - 1;
    column_pass<true>(eroding[(s - 1) % 3], eroding[s % 3], eroding[t % 3], eroded, w);
    row_pass<false>(eroded, dilating[s % 3], w);
    const uint64_t q = t - 2;
    if (q == 0) {
      __builtin_memset(out, 0, w);
    } else {
      column_pass<false>(dilating[(q - 1) % 3], dilating[q % 3], dilating[s % 3], out + q * w, w);
    }
  }
  // The dilation's row pass of the last row is 0.
  uint8_t* const zeros = eroded;
  __builtin_memset(zeros, 0, w);
  const uint64_t q = h - 2;
  column_pass<false>(dilating[(q - 1) % 3], dilating[q % 3], zeros, out + q * w, w);
  __builtin_memset(out + (h - 1) * w, 0, w);
}

}  // namespace engine

uint32_t fh_op_m(uint32_t mask, uint32_t mask_length, uint32_t width, uint32_t height, uint32_t out) {
  const uint64_t pixels = engine::pixel_count(width, height);
  if (pixels == 0 || !engine::raster_input_valid(mask, mask_length, width, height, 1) ||
      !engine::block_in_memory(out, pixels)) {
    return 0;
  }
  engine::Scratch scratch;
  uint8_t* room = scratch.take<uint8_t>(engine::opening_room(width));
  uint8_t* result = scratch.take<uint8_t>(pixels);
  const uint8_t* in = engine::at(mask);
  uint64_t i = 0;
  for (; i + engine::kWordBytes <= pixels; i += engine::kWordBytes) {
    engine::store_word(result + i, engine::nonzero_bytes(engine::load_word(in + i)));
  }
  for (; i < pixels; ++i) result[i] = in[i] != 0 ? engine::kForeground : 0;
  engine::open_mask(result, result, room, width, height);
  return engine::deliver_from_scratch(scratch, result, pixels, out, static_cast<uint32_t>(pixels));
}
