// The rolling-ball background image and `fh_op_r`, the grey raster with that background subtracted.
//
// The paraboloid cap separates into a row term and a column term, so the background is the exact lower
// envelope of parabolas along every row, then along every column of that result. Each envelope is linear in
// the length of its line. Sixteen adjacent lines are processed in lock step, with selects instead of
// data-dependent branches, so that their independent divisions overlap and no step waits for a mispredicted
// branch; columns are copied into a small interleaved buffer so that the column pass reads whole cache lines.
#include "rolling_ball.h"

#include "contract.h"
#include "record_access.h"

namespace engine {
namespace {

constexpr uint32_t kLinesTogether = 16;

// One parabola kept on the envelope of a line.
struct Parabola {
  float takes_over;     // the position from which it lies lowest (z)
  float origin_height;  // a·p·p + f[p]
  uint32_t origin;      // p
};

// Working arrays of the envelopes of up to kLinesTogether lines, interleaved: entry i of line j is at
// i × lines + j.
struct EnvelopeLines {
  float* values;        // the lines themselves, f
  float* heights;       // a·q·q + f[q] at every position q
  Parabola* parabolas;  // the kept parabolas, one entry more than positions
};

EnvelopeLines take_envelope_lines(Scratch& scratch, uint32_t longest) {
  const uint64_t entries = uint64_t{longest} * kLinesTogether;
  return EnvelopeLines{scratch.take<float>(entries), scratch.take<float>(entries),
                       scratch.take<Parabola>(entries + kLinesTogether)};
}

// Where the envelope of line j goes: its entry i is written to base[j × line_step + i × entry_step].
struct LineTarget {
  float* base;
  size_t line_step;
  size_t entry_step;
};

// Advances `count` lines in lock step until next[j] reaches `length` for every line j. A step of a line
// (step(j)) advances next[j] by at most one, so every unfinished line can take as many steps as it has
// positions left without checking.
template <typename Step>
void in_lock_step(uint32_t count, uint32_t length, const uint32_t* next, Step step) {
  uint32_t active[kLinesTogether];
  uint32_t active_count = 0;
  for (uint32_t j = 0; j < count; ++j) {
    if (next[j] < length) active[active_count++] = j;
  }
  while (active_count > 0) {
    uint32_t steps = length;
    for (uint32_t i = 0; i < active_count; ++i) {
      const uint32_t left = length - next[active[i]];
      if (left < steps) steps = left;
    }
    for (uint32_t s = 0; s < steps; ++s) {
      for (uint32_t i = 0; i < active_count; ++i) step(active[i]);
    }
    uint32_t still_active = 0;
    for (uint32_t i = 0; i < active_count; ++i) {
      if (next[active[i]] < length) active[still_active++] = active[i];
    }
    active_count = still_active;
  }
}

// Replaces `count` interleaved lines of `length` values by their lower envelope min over p of
// f[p] + (q − p)² / (2R), with a = 1 / (2R) and b = 2a, in single precision.
void lower_envelopes(const EnvelopeLines& lines, uint32_t count, uint32_t length, float a, float b,
                     LineTarget target) {
  constexpr float kInfinity = __builtin_inff();
  for (uint32_t q = 0; q < length; ++q) {
    const float position = static_cast<float>(q);
    const float rise = a * position * position;
    const float* values = lines.values + size_t{q} * count;
    float* heights = lines.heights + size_t{q} * count;
    for (uint32_t j = 0; j < count; ++j) heights[j] = rise + values[j];
  }

  // A step either drops the last kept parabola (when the one from q overtakes it no later than it took
  // over) or keeps the parabola from q and moves on to q + 1. Writing the new entry above the last one is
  // harmless when dropping, so both outcomes are taken by selects.
  uint32_t last[kLinesTogether];
  uint32_t next[kLinesTogether];
  for (uint32_t j = 0; j < count; ++j) {
    last[j] = 0;
    next[j] = 1;
    lines.parabolas[j] = Parabola{-kInfinity, lines.heights[j], 0};
  }
  in_lock_step(count, length, next, [&](uint32_t j) {
    const uint32_t q = next[j];
    const uint32_t k = last[j];
    Parabola* kept = lines.parabolas + (size_t{k} * count + j);
    const float height = lines.heights[size_t{q} * count + j];
    const float overtakes = (height - kept->origin_height) / (b * static_cast<float>(q - kept->origin));
    const uint32_t drop = static_cast<uint32_t>(k != 0) & static_cast<uint32_t>(overtakes <= kept->takes_over);
    kept[count] = Parabola{overtakes, height, q};
    last[j] = k + 1 - 2 * drop;
    next[j] = q + 1 - drop;
  });

  // Read-out: a step moves on to the next parabola when it takes over before q, or else evaluates the
  // current one at q and moves on to q + 1. A moving step writes a value that the evaluating step at the
  // same position overwrites.
  for (uint32_t j = 0; j < count; ++j) {
    lines.parabolas[size_t{last[j] + 1} * count + j].takes_over = kInfinity;
    last[j] = 0;
    next[j] = 0;
  }
  in_lock_step(count, length, next, [&](uint32_t j) {
    const uint32_t q = next[j];
    const uint32_t k = last[j];
    const Parabola* kept = lines.parabolas + (size_t{k} * count + j);
    const uint32_t move = static_cast<uint32_t>(kept[count].takes_over < static_cast<float>(q));
    const uint32_t p = kept->origin;
    const float d = static_cast<float>(int64_t{q} - p);  // the parabola may lie on either side
    target.base[j * target.line_step + size_t{q} * target.entry_step] =
        lines.values[size_t{p} * count + j] + d * (a * d);
    last[j] = k + move;
    next[j] = q + 1 - move;
  });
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
    for (uint32_t j = 0; j < count; ++j) {
      const uint8_t* row = levels + size_t{first_row + j} * width * Depth::kBytesPerLevel;
      for (uint32_t x = 0; x < width; ++x) {
        const uint32_t level = Depth::at(row, x);
        lines.values[size_t{x} * count + j] = static_cast<float>(invert ? Depth::kTop - level : level);
      }
    }
    lower_envelopes(lines, count, width, a, b, LineTarget{image + size_t{first_row} * width, width, 1});
  }

  for (uint32_t first_column = 0; first_column < width; first_column += kLinesTogether) {
    const uint32_t count = width - first_column < kLinesTogether ? width - first_column : kLinesTogether;
    for (uint32_t y = 0; y < height; ++y) {
      const float* source = image + size_t{y} * width + first_column;
      float* interleaved = lines.values + size_t{y} * count;
      for (uint32_t j = 0; j < count; ++j) interleaved[j] = source[j];
    }
    lower_envelopes(lines, count, height, a, b, LineTarget{image + first_column, 1, width});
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
