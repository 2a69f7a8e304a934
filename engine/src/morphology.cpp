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

}  // namespace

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
  uint8_t* result = scratch.take<uint8_t>(pixels);
  const uint8_t* in = engine::at(mask);
  uint64_t i = 0;
  for (; i + engine::kWordBytes <= pixels; i += engine::kWordBytes) {
    engine::store_word(result + i, engine::nonzero_bytes(engine::load_word(in + i)));
  }
  for (; i < pixels; ++i) result[i] = in[i] != 0 ? engine::kForeground : 0;
  engine::open_mask(result, result, work_a, work_b, width, height);
  return engine::deliver_from_scratch(scratch, result, pixels, out, static_cast<uint32_t>(pixels));
}
