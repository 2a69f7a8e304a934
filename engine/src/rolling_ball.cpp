// The rolling-ball background image and `fh_op_r`, the grey raster with that background subtracted.
//
// The paraboloid cap separates into a row term and a column term, so the background is the exact lower
// envelope of parabolas along every row, then along every column of that result. Each envelope is linear in
// the length of its line. Sixteen adjacent lines are processed in lock step, four to a vector, with selects
// instead of data-dependent branches, so that their divisions share instructions and no step waits for a
// mispredicted branch; columns are copied into a small interleaved buffer so that the column pass reads
// whole cache lines. Each line is then read out parabola after parabola, four positions at a time.
#include "rolling_ball.h"

#include "contract.h"
#include "float_lanes.h"
#include "record_access.h"

namespace engine {
namespace {

constexpr uint32_t kLinesTogether = 16;
constexpr uint32_t kGroups = kLinesTogether / lanes::kWidth;

// One parabola kept on the envelope of a line, four floats so that a vector holds one.
struct Parabola {
  float takes_over;     // the position from which it lies lowest (z)
  float origin_height;  // a·p·p + f[p]
  float origin;         // p, exact in single precision as every position is below 2²⁴
  float value;          // f[p]
};

// Working arrays of the envelopes of kLinesTogether lines, interleaved: entry i of line j is at
// i × kLinesTogether + j. Lines past the last one of a block are zeros carried along unused.
struct EnvelopeLines {
  float* values;        // the lines themselves, f, and a row of zeros after their end
  Parabola* parabolas;  // the kept parabolas, one entry more than positions
  float* read_out;      // the envelopes of columns, line after line
};

EnvelopeLines take_envelope_lines(Scratch& scratch, uint32_t longest) {
  const uint64_t entries = uint64_t{longest} * kLinesTogether;
  return EnvelopeLines{scratch.take<float>(entries + kLinesTogether),
                       scratch.take<Parabola>(entries + kLinesTogether), scratch.take<float>(entries)};
}

// Where the envelopes go: entry i of line j is written to lines[j × line_step + i].
struct LineTarget {
  float* lines;
  size_t line_step;
};

// The forward pass over one group of four lines: a step either drops the last kept parabola (when the one
// from q overtakes it no later than it took over) or keeps the parabola from q and moves on to q + 1.
// Writing the new entry above the last one is harmless when dropping, so both outcomes are taken by
// selects; a finished line (q = length) reads the row of zeros and stays where it is.
struct ForwardLanes {
  const EnvelopeLines& lines;
  uint32_t length;
  lanes::Floats a;
  lanes::Floats b;
  uint32_t* last;
  uint32_t* next;

  void step(uint32_t first_line) const {
    Parabola* kept[lanes::kWidth];
    float value[lanes::kWidth];
    float position[lanes::kWidth];
    for (uint32_t l = 0; l < lanes::kWidth; ++l) {
      const uint32_t j = first_line + l;
      kept[l] = lines.parabolas + (size_t{last[j]} * kLinesTogether + j);
      value[l] = lines.values[size_t{next[j]} * kLinesTogether + j];
      position[l] = static_cast<float>(next[j]);
    }
    lanes::Floats takes_over = lanes::load(&kept[0]->takes_over);
    lanes::Floats origin_height = lanes::load(&kept[1]->takes_over);
    lanes::Floats origin = lanes::load(&kept[2]->takes_over);
    lanes::Floats unused = lanes::load(&kept[3]->takes_over);
    lanes::transpose(takes_over, origin_height, origin, unused);

    lanes::Floats values = lanes::of(value[0], value[1], value[2], value[3]);
    lanes::Floats positions = lanes::of(position[0], position[1], position[2], position[3]);
    lanes::Floats heights = a * positions * positions + values;
    lanes::Floats overtakes = (heights - origin_height) / (b * (positions - origin));
    const uint32_t at_most = lanes::at_most(overtakes, takes_over);
    lanes::transpose(overtakes, heights, positions, values);
    lanes::store(&kept[0][kLinesTogether].takes_over, overtakes);
    lanes::store(&kept[1][kLinesTogether].takes_over, heights);
    lanes::store(&kept[2][kLinesTogether].takes_over, positions);
    lanes::store(&kept[3][kLinesTogether].takes_over, values);

    for (uint32_t l = 0; l < lanes::kWidth; ++l) {
      const uint32_t j = first_line + l;
      const uint32_t k = last[j];
      const uint32_t q = next[j];
      const uint32_t moves = static_cast<uint32_t>(q < length);
      const uint32_t drop = moves & static_cast<uint32_t>(k != 0) & (at_most >> l);
      last[j] = k + moves - 2 * drop;
      next[j] = q + moves - drop;
    }
  }
};

// Runs the forward pass until next[j] reaches `length` for every line j. A step advances next[j] by at most
// one, so every group with an unfinished line can take as many steps as its nearest-to-finished unfinished
// line has positions left without checking.
void forward_in_lock_step(const ForwardLanes& forward, uint32_t length, const uint32_t* next) {
  for (;;) {
    uint32_t groups[kGroups];
    uint32_t group_count = 0;
    uint32_t steps = length;
    for (uint32_t g = 0; g < kGroups; ++g) {
      bool unfinished = false;
      for (uint32_t j = g * lanes::kWidth; j < (g + 1) * lanes::kWidth; ++j) {
        if (next[j] >= length) continue;
        unfinished = true;
        if (length - next[j] < steps) steps = length - next[j];
      }
      if (unfinished) groups[group_count++] = g * lanes::kWidth;
    }
    if (group_count == 0) return;
    for (uint32_t s = 0; s < steps; ++s) {
      for (uint32_t i = 0; i < group_count; ++i) forward.step(groups[i]);
    }
  }
}

// The first position from `first` on at which the next parabola, taking over at `takes_over`, lies lowest:
// where the current parabola stops being the envelope.
uint32_t end_of_run(float takes_over, uint32_t first, uint32_t length) {
  if (!(takes_over < static_cast<float>(length))) return length;
  if (takes_over < static_cast<float>(first)) return first;
  return static_cast<uint32_t>(takes_over) + 1;
}

// Evaluates the kept parabolas of line j at every position, parabola after parabola, into `out`: a parabola
// from p gives f[p] + d · (a · d) with d = q − p wherever it lies lowest, up to where the next one takes
// over (the entry above the last kept parabola takes over at infinity).
void read_out(const EnvelopeLines& lines, uint32_t j, uint32_t length, float a, float* out) {
  const lanes::Floats a_lanes = lanes::splat(a);
  uint32_t q = 0;
  for (const Parabola* kept = lines.parabolas + j; q < length; kept += kLinesTogether) {
    const uint32_t end = end_of_run(kept[kLinesTogether].takes_over, q, length);
    const lanes::Floats value = lanes::splat(kept->value);
    const lanes::Floats origin = lanes::splat(kept->origin);
    for (; q + lanes::kWidth <= end; q += lanes::kWidth) {
      const lanes::Floats d = lanes::counting_from(static_cast<int32_t>(q)) - origin;
      lanes::store(out + q, value + d * (a_lanes * d));
    }
    for (; q < end; ++q) {
      const float d = static_cast<float>(q) - kept->origin;
      out[q] = kept->value + d * (a * d);
    }
  }
}

// Replaces the first `count` interleaved lines of `length` values by their lower envelope min over p of
// f[p] + (q − p)² / (2R), with a = 1 / (2R) and b = 2a, in single precision.
void lower_envelopes(const EnvelopeLines& lines, uint32_t count, uint32_t length, float a, float b,
                     LineTarget target) {
  constexpr float kInfinity = __builtin_inff();
  uint32_t last[kLinesTogether];
  uint32_t next[kLinesTogether];
  for (uint32_t j = 0; j < kLinesTogether; ++j) {
    lines.values[size_t{length} * kLinesTogether + j] = 0.0f;
    last[j] = 0;
    next[j] = j < count ? 1 : length;
    const float value = lines.values[j];
    lines.parabolas[j] = Parabola{-kInfinity, a * 0.0f * 0.0f + value, 0.0f, value};
  }
  forward_in_lock_step(ForwardLanes{lines, length, lanes::splat(a), lanes::splat(b), last, next}, length, next);
  for (uint32_t j = 0; j < count; ++j) {
    lines.parabolas[size_t{last[j] + 1} * kLinesTogether + j].takes_over = kInfinity;
    read_out(lines, j, length, a, target.lines + j * target.line_step);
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
  const EnvelopeLines lines = take_envelope_lines(scratch, width > height ? width : height);

  for (uint32_t first_row = 0; first_row < height; first_row += kLinesTogether) {
    const uint32_t count = height - first_row < kLinesTogether ? height - first_row : kLinesTogether;
    for (uint32_t j = 0; j < kLinesTogether; ++j) {
      if (j >= count) {
        for (uint32_t x = 0; x < width; ++x) lines.values[size_t{x} * kLinesTogether + j] = 0.0f;
        continue;
      }
      const uint8_t* row = levels + size_t{first_row + j} * width * Depth::kBytesPerLevel;
      for (uint32_t x = 0; x < width; ++x) {
        const uint32_t level = Depth::at(row, x);
        lines.values[size_t{x} * kLinesTogether + j] = static_cast<float>(invert ? Depth::kTop - level : level);
      }
    }
    lower_envelopes(lines, count, width, a, b, LineTarget{image + size_t{first_row} * width, width});
  }

  for (uint32_t first_column = 0; first_column < width; first_column += kLinesTogether) {
    const uint32_t count = width - first_column < kLinesTogether ? width - first_column : kLinesTogether;
    for (uint32_t y = 0; y < height; ++y) {
      const float* source = image + size_t{y} * width + first_column;
      float* interleaved = lines.values + size_t{y} * kLinesTogether;
      for (uint32_t j = 0; j < kLinesTogether; ++j) interleaved[j] = j < count ? source[j] : 0.0f;
    }
    lower_envelopes(lines, count, height, a, b, LineTarget{lines.read_out, height});
    for (uint32_t y = 0; y < height; ++y) {
      float* target = image + size_t{y} * width + first_column;
      for (uint32_t j = 0; j < count; ++j) target[j] = lines.read_out[size_t{j} * height + y];
    }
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

// A difference of levels limited to 0 … top and rounded to the nearest level, halves away from zero.
template <typename Depth>
uint32_t level_of_difference(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= static_cast<float>(Depth::kTop)) return Depth::kTop;
  const uint32_t whole = static_cast<uint32_t>(value);
  return value - static_cast<float>(whole) >= 0.5f ? whole + 1 : whole;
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
    for (size_t i = 0; i < pixels; ++i) {
      const uint32_t level =
          level_of_difference<Depth>(static_cast<float>(Depth::at(levels, i)) - background[i]);
      __builtin_memcpy(result + i * Depth::kBytesPerLevel, &level, Depth::kBytesPerLevel);  // little-endian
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
