// The rolling-ball background image and `fh_op_r`, the grey raster with that background subtracted.
//
// The paraboloid cap separates into a row term and a column term, so the background is the exact lower
// envelope of parabolas along every row, then along every column of that result. Each envelope is linear in
// the length of its line; several adjacent lines are processed together so that their independent divisions
// overlap, and columns are copied into a small interleaved buffer so that the column pass reads memory in
// whole cache lines.
#include "rolling_ball.h"

#include "operations.h"
#include "records.h"

namespace engine {
namespace {

constexpr uint32_t kLinesTogether = 16;

// Working arrays of the envelope of up to kLinesTogether lines, interleaved: entry i of line j is at
// i × lines + j.
struct EnvelopeLines {
  float* values;          // the lines themselves
  uint32_t* origins;      // positions of the parabolas kept on the envelope
  float* origin_heights;  // a·p·p + f[p] of each kept origin p
  float* bounds;          // where each kept parabola takes over from the one before (one entry more)
};

EnvelopeLines take_envelope_lines(Scratch& scratch, uint32_t longest) {
  const uint64_t entries = uint64_t{longest} * kLinesTogether;
  return EnvelopeLines{scratch.take<float>(entries), scratch.take<uint32_t>(entries), scratch.take<float>(entries),
                       scratch.take<float>(entries + kLinesTogether)};
}

// Where the envelope of line j goes: its entry i is written to base[j × line_step + i × entry_step].
struct LineTarget {
  float* base;
  uint64_t line_step;
  uint64_t entry_step;
};

// Replaces `count` interleaved lines of `length` values by their lower envelope min over p of
// f[p] + (q − p)² / (2R), with a = 1 / (2R) and b = 2a, in single precision.
void lower_envelopes(const EnvelopeLines& lines, uint32_t count, uint32_t length, float a, float b,
                     LineTarget target) {
  constexpr float kInfinity = __builtin_inff();
  uint32_t last_origin[kLinesTogether];
  for (uint32_t j = 0; j < count; ++j) {
    last_origin[j] = 0;
    lines.origins[j] = 0;
    lines.origin_heights[j] = a * 0.0f * 0.0f + lines.values[j];
    lines.bounds[j] = -kInfinity;
    lines.bounds[count + j] = kInfinity;
  }
  for (uint32_t q = 1; q < length; ++q) {
    const float position = static_cast<float>(q);
    const float rise = a * position * position;
    const float* line_values = lines.values + uint64_t{q} * count;
    for (uint32_t j = 0; j < count; ++j) {
      const float height = rise + line_values[j];
      uint32_t k = last_origin[j];
      float overtakes;
      for (;;) {
        const uint64_t kept = uint64_t{k} * count + j;
        const uint32_t p = lines.origins[kept];
        overtakes = (height - lines.origin_heights[kept]) / (b * static_cast<float>(q - p));
        if (k == 0 || !(overtakes <= lines.bounds[kept])) break;
        --k;
      }
      ++k;
      const uint64_t kept = uint64_t{k} * count + j;
      lines.origins[kept] = q;
      lines.origin_heights[kept] = height;
      lines.bounds[kept] = overtakes;
      lines.bounds[kept + count] = kInfinity;
      last_origin[j] = k;
    }
  }

  uint32_t current[kLinesTogether];
  for (uint32_t j = 0; j < count; ++j) current[j] = 0;
  for (uint32_t q = 0; q < length; ++q) {
    const float position = static_cast<float>(q);
    float* target_entry = target.base + uint64_t{q} * target.entry_step;
    for (uint32_t j = 0; j < count; ++j) {
      uint32_t k = current[j];
      while (lines.bounds[uint64_t{k + 1} * count + j] < position) ++k;
      current[j] = k;
      const uint32_t p = lines.origins[uint64_t{k} * count + j];
      const float d = static_cast<float>(int64_t{q} - p);  // the parabola may lie on either side
      target_entry[j * target.line_step] = lines.values[uint64_t{p} * count + j] + d * (a * d);
    }
  }
}

// Each interior pixel becomes the mean of the 3 × 3 block of unsmoothed values around it, summed row by row
// from the top, left to right. Works in place, keeping the unsmoothed row above and the current row aside.
void smooth(Scratch& scratch, float* image, uint32_t width, uint32_t height) {
  float* above = scratch.take<float>(width);
  float* middle = scratch.take<float>(width);
  for (uint32_t x = 0; x < width; ++x) above[x] = image[x];
  for (uint32_t y = 1; y + 1 < height; ++y) {
    float* row = image + uint64_t{y} * width;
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

const float* rolling_ball_background(Scratch& scratch, const uint8_t* gray, uint32_t width, uint32_t height,
                                     uint32_t radius, bool invert) {
  const uint64_t pixels = pixel_count(width, height);
  if (pixels == 0) return nullptr;
  float* image = scratch.take<float>(pixels);
  if (radius == 0) {
    for (uint64_t i = 0; i < pixels; ++i) image[i] = static_cast<float>(gray[i]);
    return image;
  }

  const float r = static_cast<float>(radius);
  const float a = 1.0f / (r + r);
  const float b = a + a;
  const EnvelopeLines lines = take_envelope_lines(scratch, width > height ? width : height);

  for (uint32_t first_row = 0; first_row < height; first_row += kLinesTogether) {
    const uint32_t count = height - first_row < kLinesTogether ? height - first_row : kLinesTogether;
    for (uint32_t j = 0; j < count; ++j) {
      const uint8_t* row = gray + uint64_t{first_row + j} * width;
      for (uint32_t x = 0; x < width; ++x) {
        lines.values[uint64_t{x} * count + j] = static_cast<float>(invert ? 255 - row[x] : row[x]);
      }
    }
    lower_envelopes(lines, count, width, a, b, LineTarget{image + uint64_t{first_row} * width, width, 1});
  }

  for (uint32_t first_column = 0; first_column < width; first_column += kLinesTogether) {
    const uint32_t count = width - first_column < kLinesTogether ? width - first_column : kLinesTogether;
    for (uint32_t y = 0; y < height; ++y) {
      const float* source = image + uint64_t{y} * width + first_column;
      float* interleaved = lines.values + uint64_t{y} * count;
      for (uint32_t j = 0; j < count; ++j) interleaved[j] = source[j];
    }
    lower_envelopes(lines, count, height, a, b, LineTarget{image + first_column, 1, width});
  }

  if (width >= 3 && height >= 3) smooth(scratch, image, width, height);
  if (invert) {
    for (uint64_t i = 0; i < pixels; ++i) image[i] = 255.0f - image[i];
  }
  return image;
}

}  // namespace engine

namespace {

// A difference of grey levels limited to 0 … 255 and rounded to the nearest level, halves away from zero.
uint8_t level_byte(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 255.0f) return 255;
  const uint32_t whole = static_cast<uint32_t>(value);
  return static_cast<uint8_t>(value - static_cast<float>(whole) >= 0.5f ? whole + 1 : whole);
}

}  // namespace

uint32_t fh_op_r(uint32_t gray, uint32_t gray_length, uint32_t width, uint32_t height, uint32_t radius,
                 uint32_t out) {
  const uint64_t pixels = engine::pixel_count(width, height);
  if (!engine::raster_input_valid(gray, gray_length, width, height, 1) || !engine::block_in_memory(out, pixels)) {
    return 0;
  }
  engine::Scratch scratch;
  uint8_t* result = engine::at(out);
  if (radius == 0 || pixels == 0) {
    __builtin_memset(result, 0, pixels);
    return static_cast<uint32_t>(pixels);
  }
  const uint8_t* levels = engine::at(gray);
  const float* background = engine::rolling_ball_background(scratch, levels, width, height, radius, false);
  for (uint64_t i = 0; i < pixels; ++i) result[i] = level_byte(static_cast<float>(levels[i]) - background[i]);
  return static_cast<uint32_t>(pixels);
}
