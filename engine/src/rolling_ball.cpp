// The rolling-ball background image and `fh_op_r`, the grey raster with that background subtracted.
//
// The paraboloid cap separates into a row term and a column term, so the background is the exact lower
// envelope of parabolas along every row, then along every column of that result. Each envelope is linear in
// the length of its line. Sixteen adjacent lines go through their positions side by side, so that each
// line's steps hide the latency of the others', from a copy that puts their values at one position together.
// At each position the new parabola is compared with the top four kept ones at once, in one vector: the kept
// parabolas it overtakes no later than they took over are the leading lanes of that comparison, so a
// position takes one step however many it drops (four or more are rare and take a further step for each
// four). Each line is then read out parabola after parabola, sixteen positions at a time.
#include "rolling_ball.h"

#include "contract.h"
#include "float_lanes.h"
#include "record_access.h"

namespace engine {
namespace {

constexpr uint32_t kLinesTogether = 16;
constexpr uint32_t kStripsTogether = 4;
constexpr float kInfinity = __builtin_inff();

// Entries below the first kept parabola of a line, taking over at −∞ so that they are never dropped: a
// comparison with the top four kept parabolas may reach three below the first.
constexpr uint32_t kFloor = lanes::kWidth - 1;

// The parabolas kept on the lower envelope of one line, from entry 0 up to the top: the parabola from
// position origin[k], of value f[p] and height a·p·p + f[p] there, lies lowest from takes_over[k] on (z).
struct Kept {
  float* takes_over;
  float* height;
  float* origin;  // p, exact in single precision as every position is below 2²⁴
  float* value;
};

// The kept parabolas of up to kLinesTogether lines of `length` positions, in room for `room_for` floats:
// the four arrays one after the other, each holding the lines a stride apart. With a fixed stride (lines
// that fit in kFixedStride floats) the arrays lie a distance apart known when compiling, so that one
// address reaches an entry of all four; otherwise (0) the stride follows the length.
template <size_t kFixedStride>
class KeptLines {
 public:
  static bool holds(uint32_t length) { return kFixedStride == 0 || stride_for(length) <= kFixedStride; }
  static uint64_t room_for(uint32_t length) { return 4 * uint64_t{kLinesTogether} * stride(length); }

  KeptLines(float* room, uint32_t length) : room_(room), stride_(stride(length)) {}

  // The entries of every line: line j's entry k is entry first_of(j) + k.
  Kept all() const {
    float* first = room_ + kFloor;
    const size_t array = kLinesTogether * line_stride();
    return Kept{first, first + array, first + 2 * array, first + 3 * array};
  }
  uint32_t first_of(uint32_t j) const { return static_cast<uint32_t>(j * line_stride()); }

  Kept line(uint32_t j) const {
    const Kept entries = all();
    const size_t first = first_of(j);
    return Kept{entries.takes_over + first, entries.height + first, entries.origin + first, entries.value + first};
  }

 private:
  // Lines lie whole 4 KiB pages and a sixteenth of a page apart, so that no two lines' entries near the
  // same position share their place within a page: the processor does not take a store to one line for
  // a store to the place another line is about to read.
  static size_t stride_for(uint32_t length) {
    constexpr size_t kPage = 1024;  // floats
    return (size_t{length} + kFloor + 1 + kPage - 1) / kPage * kPage + kPage / 16;
  }
  static size_t stride(uint32_t length) { return kFixedStride != 0 ? kFixedStride : stride_for(length); }
  size_t line_stride() const {
    if constexpr (kFixedStride != 0) return kFixedStride;
    return stride_;
  }

  float* room_;
  size_t stride_;
};

// Lines of up to 8,188 positions, in 2 MiB of room; longer ones in room that follows their length.
using ShortLines = KeptLines<8 * 1024 + 1024 / 16>;
using LongLines = KeptLines<0>;

uint64_t kept_room_for(uint32_t length) {
  return ShortLines::holds(length) ? ShortLines::room_for(length) : LongLines::room_for(length);
}

// Lines copied side by side, so that their values at one position lie together: value q of line j is
// values[q × kLinesTogether + j].
struct Strip {
  float* values;

  float at(uint32_t position, uint32_t j) const { return values[size_t{position} * kLinesTogether + j]; }

  // Row pass: `count` rows of `length` levels, `row_bytes` apart from `first_row` on, taken as they are or
  // turned over (top − level); sixteen rows four positions at a time.
  template <typename Depth>
  void copy_rows(const uint8_t* first_row, size_t row_bytes, uint32_t count, uint32_t length, bool invert) const {
    constexpr uint32_t kW = lanes::kWidth;
    const float top = static_cast<float>(Depth::kTop);
    const auto four = [&](const uint8_t* from) {
      const lanes::Floats levels = Depth::kBytesPerLevel == 1 ? lanes::from_bytes(from) : lanes::from_pairs(from);
      return invert ? lanes::splat(top) - levels : levels;
    };
    uint32_t x = 0;
    if (count == kLinesTogether) {
      for (; x + kW <= length; x += kW) {
        for (uint32_t j = 0; j < kLinesTogether; j += kW) {
          const uint8_t* from = first_row + j * row_bytes + x * Depth::kBytesPerLevel;
          lanes::Floats r0 = four(from);
          lanes::Floats r1 = four(from + row_bytes);
          lanes::Floats r2 = four(from + 2 * row_bytes);
          lanes::Floats r3 = four(from + 3 * row_bytes);
          lanes::transpose(r0, r1, r2, r3);
          float* to = values + size_t{x} * kLinesTogether + j;
          lanes::store(to, r0);
          lanes::store(to + kLinesTogether, r1);
          lanes::store(to + 2 * kLinesTogether, r2);
          lanes::store(to + 3 * kLinesTogether, r3);
        }
      }
    }
    for (; x < length; ++x) {
      for (uint32_t j = 0; j < count; ++j) {
        const float level = static_cast<float>(Depth::at(first_row + j * row_bytes, x));
        values[size_t{x} * kLinesTogether + j] = invert ? top - level : level;
      }
    }
  }

  // Column pass: `count` columns of `length` values from `first_column` of an image `width` values wide,
  // into strips of kLinesTogether lines one after the other (see `group`), in one pass down the image.
  void copy_columns(const float* first_column, size_t width, uint32_t count, uint32_t length) const {
    for (uint32_t y = 0; y < length; ++y) {
      const float* from = first_column + y * width;
      float* to = values + size_t{y} * kLinesTogether;
      uint32_t j = 0;
      for (; j + kLinesTogether <= count; j += kLinesTogether) {
        float* line = to + j * size_t{length};
        for (uint32_t i = 0; i < kLinesTogether; i += lanes::kWidth) lanes::store(line + i, lanes::load(from + j + i));
      }
      for (; j < count; ++j) to[j / kLinesTogether * kLinesTogether * size_t{length} + j % kLinesTogether] = from[j];
    }
  }

  // Strip g of those copied by copy_columns.
  Strip group(uint32_t g, uint32_t length) const { return Strip{values + size_t{g} * kLinesTogether * length}; }
};

// How many of the top four kept parabolas a new one drops, from a mask whose bit 3 is set where it
// overtakes the top one no later than that took over, bit 2 the one below, and so on: the set bits from
// bit 3 down, until the first clear one.
constexpr uint8_t kDropped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 4};

// The parabola from one position compared with the top kept parabolas of a line: the entry it would sit
// above (k), where it overtakes each of the four compared ones, and how many of those it drops.
struct Comparison {
  int32_t k;
  lanes::Floats overtakes;
  uint32_t dropped;
  float value;
  float height;
};

// One position q of the forward pass, the same for every line.
struct Position {
  uint32_t q;
  float position;
  float square;  // a·q·q
  lanes::Floats positions;
  lanes::Floats b_lanes;

  Position(uint32_t at, float a, float b)
      : q(at),
        position(static_cast<float>(at)),
        square(a * position * position),
        positions(lanes::splat(position)),
        b_lanes(lanes::splat(b)) {}

  // The top four kept parabolas of line j, the top one (entry `top` of `kept`) in the last lane, then four
  // more at a time while all four are dropped.
  Comparison compare(const Strip& lines, uint32_t j, const Kept& kept, uint32_t top) const {
    const float value = lines.at(q, j);
    const float height = square + value;
    const lanes::Floats heights = lanes::splat(height);
    int32_t k = static_cast<int32_t>(top);
    for (;;) {
      const lanes::Floats takes_over = lanes::load(kept.takes_over + k - 3);
      const lanes::Floats overtakes = (heights - lanes::load(kept.height + k - 3)) /
                                      (b_lanes * (positions - lanes::load(kept.origin + k - 3)));
      const uint32_t dropped = kDropped[lanes::at_most(overtakes, takes_over)];
      if (dropped < lanes::kWidth) return Comparison{k, overtakes, dropped, value, height};
      k -= static_cast<int32_t>(lanes::kWidth);
    }
  }

  // Drops what the comparison found and keeps the parabola from q, taking over where it overtakes the
  // parabola below it.
  void keep(const Comparison& c, const Kept& kept, uint32_t& top) const {
    const int32_t k = c.k - static_cast<int32_t>(c.dropped) + 1;
    float overtaking[lanes::kWidth];
    lanes::store(overtaking, c.overtakes);
    kept.takes_over[k] = overtaking[lanes::kWidth - 1 - c.dropped];
    kept.height[k] = c.height;
    kept.origin[k] = position;
    kept.value[k] = c.value;
    top = static_cast<uint32_t>(k);
  }
};

// The forward pass over `count` lines of `length` values, position after position: the parabola from q
// drops every kept parabola it overtakes no later than that took over, then is kept itself, taking over
// where it overtakes the parabola below it, s = ((a·q·q + f[q]) − (a·p·p + f[p])) / (b·(q − p)), products
// formed left to right. On return top[j] is the entry of line j's last kept parabola among all lines'.
template <typename Room>
void keep_lowest(const Strip& lines, uint32_t count, uint32_t length, float a, float b, const Room& lines_kept,
                 uint32_t* top) {
  for (uint32_t j = 0; j < count; ++j) {
    const Kept line = lines_kept.line(j);
    for (int32_t below = 1; below <= static_cast<int32_t>(kFloor); ++below) {
      line.takes_over[-below] = -kInfinity;
      line.height[-below] = 0.0f;
      line.origin[-below] = 0.0f;
    }
    line.takes_over[0] = -kInfinity;
    line.value[0] = lines.at(0, j);
    line.height[0] = a * 0.0f * 0.0f + line.value[0];
    line.origin[0] = 0.0f;
    top[j] = lines_kept.first_of(j);
  }
  const Kept kept = lines_kept.all();
  for (uint32_t q = 1; q < length; ++q) {
    const Position here(q, a, b);
    // Each line's comparison is made two lines before its parabola is kept, so that keeping does not
    // wait on a division just started.
    if (count == 1) {
      here.keep(here.compare(lines, 0, kept, top[0]), kept, top[0]);
      continue;
    }
    Comparison first = here.compare(lines, 0, kept, top[0]);
    Comparison second = here.compare(lines, 1, kept, top[1]);
    for (uint32_t j = 2; j < count; ++j) {
      const Comparison next = here.compare(lines, j, kept, top[j]);
      here.keep(first, kept, top[j - 2]);
      first = second;
      second = next;
    }
    here.keep(first, kept, top[count - 2]);
    here.keep(second, kept, top[count - 1]);
  }
}

// The first position from `first` on at which the next parabola, taking over at `takes_over`, lies lowest:
// where the current parabola stops being the envelope.
uint32_t end_of_run(float takes_over, uint32_t first, uint32_t length) {
  if (!(takes_over < static_cast<float>(length))) return length;
  // Taking over before `first`, it lies lowest from `first` on: the same as taking over at first − 1.
  const float from = takes_over < static_cast<float>(first) ? static_cast<float>(first) - 1.0f : takes_over;
  return static_cast<uint32_t>(static_cast<int32_t>(from) + 1);  // lines are shorter than 2³¹
}

// Evaluates the kept parabolas of a line at every position, parabola after parabola, into `out`: a parabola
// from p gives f[p] + d · (a · d) with d = q − p wherever it lies lowest, up to where the next one takes
// over. Runs are written sixteen positions at a time, up to fifteen past their end where the runs after
// them write again; only near the end of the line are they written exactly.
void read_out(const Kept& line, uint32_t top, uint32_t length, float a, float* out) {
  constexpr uint32_t kChunk = 4 * lanes::kWidth;
  const lanes::Floats a_lanes = lanes::splat(a);
  line.takes_over[top + 1] = kInfinity;
  uint32_t q = 0;
  for (uint32_t k = 0; q < length; ++k) {
    const uint32_t end = end_of_run(line.takes_over[k + 1], q, length);
    const float origin = line.origin[k];
    const float value = line.value[k];
    const lanes::Floats values = lanes::splat(value);
    const lanes::Floats origins = lanes::splat(origin);
    if (end + kChunk <= length) {
      for (; q < end; q += kChunk) {
        for (uint32_t i = 0; i < kChunk; i += lanes::kWidth) {
          const lanes::Floats d = lanes::counting_from(static_cast<int32_t>(q + i)) - origins;
          lanes::store(out + q + i, values + d * (a_lanes * d));
        }
      }
    } else {
      for (; q + lanes::kWidth <= end; q += lanes::kWidth) {
        const lanes::Floats d = lanes::counting_from(static_cast<int32_t>(q)) - origins;
        lanes::store(out + q, values + d * (a_lanes * d));
      }
      for (; q < end; ++q) {
        const float d = static_cast<float>(q) - origin;
        out[q] = value + d * (a * d);
      }
    }
    q = end;
  }
}

template <typename Room>
void lower_envelopes_in(const Strip& lines, uint32_t count, uint32_t length, float a, float b, const Room& kept,
                        float* out, size_t out_step) {
  uint32_t top[kLinesTogether];
  keep_lowest(lines, count, length, a, b, kept, top);
  for (uint32_t j = 0; j < count; ++j) {
    read_out(kept.line(j), top[j] - kept.first_of(j), length, a, out + j * out_step);
  }
}

// Replaces `count` lines of `length` values by their lower envelope min over p of f[p] + (q − p)² / (2R),
// with a = 1 / (2R) and b = 2a, in single precision, keeping parabolas in `kept_room` (kept_room_for floats);
// line j goes to out + j × out_step.
void lower_envelopes(const Strip& lines, uint32_t count, uint32_t length, float a, float b, float* kept_room,
                     float* out, size_t out_step) {
  if (ShortLines::holds(length)) {
    lower_envelopes_in(lines, count, length, a, b, ShortLines(kept_room, length), out, out_step);
  } else {
    lower_envelopes_in(lines, count, length, a, b, LongLines(kept_room, length), out, out_step);
  }
}

// Writes `count` lines of `length` values, line j at lines + j × length, as the columns of a strip of the
// image starting at `strip`, four lines and four positions at a time.
void write_columns(const float* lines, uint32_t count, uint32_t length, float* strip, size_t width) {
  constexpr uint32_t kW = lanes::kWidth;
  uint32_t y = 0;
  for (; y + kW <= length; y += kW) {
    float* row = strip + y * width;
    uint32_t j = 0;
    for (; j + kW <= count; j += kW) {
      const float* from = lines + size_t{j} * length + y;
      lanes::Floats r0 = lanes::load(from);
      lanes::Floats r1 = lanes::load(from + length);
      lanes::Floats r2 = lanes::load(from + 2 * size_t{length});
      lanes::Floats r3 = lanes::load(from + 3 * size_t{length});
      lanes::transpose(r0, r1, r2, r3);
      lanes::store(row + j, r0);
      lanes::store(row + width + j, r1);
      lanes::store(row + 2 * width + j, r2);
      lanes::store(row + 3 * width + j, r3);
    }
    for (; j < count; ++j) {
      for (uint32_t i = 0; i < kW; ++i) row[i * width + j] = lines[size_t{j} * length + y + i];
    }
  }
  for (; y < length; ++y) {
    for (uint32_t j = 0; j < count; ++j) strip[y * width + j] = lines[size_t{j} * length + y];
  }
}

// Each interior pixel becomes the mean of the 3 × 3 block of unsmoothed values around it, summed row by row
// from the top, left to right. Works in place, keeping the unsmoothed row above and the current row aside.
void smooth(Scratch& scratch, float* image, uint32_t width, uint32_t height) {
  float* above = scratch.take<float>(width);
  float* middle = scratch.take<float>(width);
  for (uint32_t x = 0; x < width; ++x) above[x] = image[x];
  for (uint32_t y = 1; y + 1 < height; ++y) {
    float* row = image + size_t{y} * width;
    const float* below = row + width;
    for (uint32_t x = 0; x < width; ++x) middle[x] = row[x];
    for (uint32_t x = 1; x + 1 < width; ++x) {
      const float sum = above[x - 1] + above[x] + above[x + 1] + middle[x - 1] + middle[x] + middle[x + 1] +
                        below[x - 1] + below[x] + below[x + 1];
      row[x] = sum / 9.0f;
    }
    float* unsmoothed = above;
    above = middle;
    middle = unsmoothed;
  }
}

uint32_t lines_together(uint32_t lines) { return lines < kLinesTogether ? lines : kLinesTogether; }

}  // namespace

template <typename Depth>
void compute_rolling_ball_background(Scratch& scratch, const uint8_t* levels, uint32_t width, uint32_t height,
                                     uint32_t radius, bool invert, float* image) {
  const uint64_t pixels = pixel_count(width, height);
  if (radius == 0) {
    for (size_t i = 0; i < pixels; ++i) image[i] = static_cast<float>(Depth::at(levels, i));
    return;
  }

  const float r = static_cast<float>(radius);
  const float a = level_scale<Depth>() / (r + r);
  const float b = a + a;
  const uint64_t row_room = kept_room_for(width);
  const uint64_t column_room = kept_room_for(height);
  float* kept_room = scratch.take<float>(row_room > column_room ? row_room : column_room);

  // The column pass copies kStripsTogether strips of columns at a time, so that it goes down the image
  // once for all of them.
  constexpr uint32_t kStripColumns = kStripsTogether * kLinesTogether;
  const uint32_t strip_columns = width < kStripColumns ? width : kStripColumns;
  const uint64_t column_strips = (uint64_t{strip_columns} + kLinesTogether - 1) / kLinesTogether;
  const uint64_t row_strip = uint64_t{kLinesTogether} * width;
  const uint64_t column_strip = column_strips * kLinesTogether * height;
  const Strip strip{scratch.take<float>(row_strip > column_strip ? row_strip : column_strip)};

  const size_t row_bytes = size_t{width} * Depth::kBytesPerLevel;
  for (uint32_t first_row = 0; first_row < height; first_row += kLinesTogether) {
    const uint32_t count = lines_together(height - first_row);
    strip.copy_rows<Depth>(levels + first_row * row_bytes, row_bytes, count, width, invert);
    lower_envelopes(strip, count, width, a, b, kept_room, image + size_t{first_row} * width, width);
  }

  float* columns = scratch.take<float>(uint64_t{strip_columns} * height);
  for (uint32_t first_column = 0; first_column < width; first_column += kStripColumns) {
    const uint32_t count = width - first_column < kStripColumns ? width - first_column : kStripColumns;
    strip.copy_columns(image + first_column, width, count, height);
    for (uint32_t g = 0; g * kLinesTogether < count; ++g) {
      lower_envelopes(strip.group(g, height), lines_together(count - g * kLinesTogether), height, a, b, kept_room,
                      columns + size_t{g} * kLinesTogether * height, height);
    }
    write_columns(columns, count, height, image + first_column, width);
  }

  if (width >= 3 && height >= 3) smooth(scratch, image, width, height);
  if (invert) {
    const float top = static_cast<float>(Depth::kTop);
    for (size_t i = 0; i < pixels; ++i) image[i] = top - image[i];
  }
}

template <typename Depth>
const float* rolling_ball_background(Scratch& scratch, const uint8_t* levels, uint32_t width, uint32_t height,
                                     uint32_t radius, bool invert) {
  const uint64_t pixels = pixel_count(width, height);
  if (pixels == 0) return nullptr;
  float* image = scratch.take<float>(pixels);
  compute_rolling_ball_background<Depth>(scratch, levels, width, height, radius, invert, image);
  return image;
}

template void compute_rolling_ball_background<EightBit>(Scratch&, const uint8_t*, uint32_t, uint32_t, uint32_t, bool,
                                                        float*);
template void compute_rolling_ball_background<SixteenBit>(Scratch&, const uint8_t*, uint32_t, uint32_t, uint32_t,
                                                          bool, float*);
template const float* rolling_ball_background<EightBit>(Scratch&, const uint8_t*, uint32_t, uint32_t, uint32_t, bool);
template const float* rolling_ball_background<SixteenBit>(Scratch&, const uint8_t*, uint32_t, uint32_t, uint32_t,
                                                          bool);

}  // namespace engine

namespace {

// Differences of levels limited to 0 … top and rounded to the nearest level, halves away from zero.
template <typename Depth>
engine::lanes::Floats levels_of_differences(engine::lanes::Floats value) {
  namespace lanes = engine::lanes;
  const lanes::Floats limited =
      lanes::max(lanes::min(value, lanes::splat(static_cast<float>(Depth::kTop))), lanes::splat(0.0f));
  const lanes::Floats whole = lanes::truncated(limited);
  return whole + lanes::one_where_at_least(limited - whole, lanes::splat(0.5f));
}

// Four adjacent pixels of the raster minus their background values, as levels.
template <typename Depth>
void subtract_four(const uint8_t* levels, const float* background, uint8_t* result) {
  namespace lanes = engine::lanes;
  if constexpr (Depth::kBytesPerLevel == 1) {
    lanes::store_bytes(result, levels_of_differences<Depth>(lanes::from_bytes(levels) - lanes::load(background)));
  } else {
    lanes::store_pairs(result, levels_of_differences<Depth>(lanes::from_pairs(levels) - lanes::load(background)));
  }
}

// The raster minus its rolling-ball background (the cap rolled under the surface), in the raster's depth.
template <typename Depth>
uint32_t subtract_background(uint32_t raster, uint32_t raster_length, uint32_t width, uint32_t height,
                             uint32_t radius, uint32_t out) {
  const uint64_t pixels = engine::pixel_count(width, height);
  const uint64_t out_length = pixels * Depth::kBytesPerLevel;
  if (!engine::raster_input_valid(raster, raster_length, width, height, Depth::kBytesPerLevel) ||
      !engine::block_in_memory(out, out_length)) {
    return 0;
  }
  engine::Scratch scratch;
  uint8_t* result = scratch.take<uint8_t>(out_length);
  if (radius == 0 || pixels == 0) {
    __builtin_memset(result, 0, out_length);
  } else {
    const uint8_t* levels = engine::at(raster);
    const float* background =
        engine::rolling_ball_background<Depth>(scratch, levels, width, height, radius, false);
    constexpr uint32_t kBytes = Depth::kBytesPerLevel;
    constexpr uint32_t kFour = engine::lanes::kWidth;
    size_t i = 0;
    for (; i + kFour <= pixels; i += kFour) {
      subtract_four<Depth>(levels + kBytes * i, background + i, result + kBytes * i);
    }
    if (i < pixels) {
      // The last pixels, fewer than four, through padded copies.
      const size_t rest = pixels - i;
      uint8_t rest_levels[kFour * kBytes] = {};
      float rest_background[kFour] = {};
      uint8_t rest_result[kFour * kBytes];
      __builtin_memcpy(rest_levels, levels + kBytes * i, rest * kBytes);
      __builtin_memcpy(rest_background, background + i, rest * sizeof(float));
      subtract_four<Depth>(rest_levels, rest_background, rest_result);
      __builtin_memcpy(result + kBytes * i, rest_result, rest * kBytes);
    }
  }
  return engine::deliver_from_scratch(scratch, result, out_length, out, static_cast<uint32_t>(out_length));
}

}  // namespace

uint32_t fh_op_r(uint32_t gray, uint32_t gray_length, uint32_t width, uint32_t height, uint32_t radius,
                 uint32_t out) {
  return subtract_background<engine::EightBit>(gray, gray_length, width, height, radius, out);
}

uint32_t fh_op_r16(uint32_t gray, uint32_t gray_length, uint32_t width, uint32_t height, uint32_t radius,
                   uint32_t out) {
  return subtract_background<engine::SixteenBit>(gray, gray_length, width, height, radius, out);
}
