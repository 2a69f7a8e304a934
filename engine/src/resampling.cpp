// Fitting a picture to a new size by area averaging, and the grey conversion of 8- and 16-bit pictures.
//
// Area averaging in exact integers: along an axis of n source pixels resampled to m, source pixel i
// covers [i·m, (i + 1)·m) and target pixel t covers [t·n, (t + 1)·n) in units of 1/(n·m) of the
// picture, so every overlap is a whole number of units and a target pixel's weights sum to n. The
// weighted sums (at most 65535 × width × height < 2^49, as a picture fits in memory) are exact in
// 64 bits and divided once, rounded to nearest with halves upwards.
#include "contract.h"
#include "memory.h"
#include "record_access.h"

namespace {

// The source pixels that target pixel `target` of `targets` overlaps, of `sources` along the same axis.
struct Span {
  uint64_t first, last;
};

Span span_of(uint64_t target, uint64_t sources, uint64_t targets) {
  return {target * sources / targets, ((target + 1) * sources - 1) / targets};
}

// The overlap, in units, of source pixel `source` and target pixel `target`.
uint64_t overlap(uint64_t source, uint64_t target, uint64_t sources, uint64_t targets) {
  const uint64_t start = source * targets > target * sources ? source * targets : target * sources;
  const uint64_t end = (source + 1) * targets < (target + 1) * sources ? (source + 1) * targets : (target + 1) * sources;
  return end - start;
}

template <uint32_t kBytes>
uint32_t channel_at(const uint8_t* p) {
  if constexpr (kBytes == 1) {
    return *p;
  } else {
    uint16_t value;
    __builtin_memcpy(&value, p, 2);
    return value;
  }
}

template <uint32_t kBytes>
void put_channel(uint8_t* p, uint32_t value) {
  __builtin_memcpy(p, &value, kBytes);  // little-endian
}

struct Picture {
  const uint8_t* bytes;
  uint32_t width, height, channels;
};

// Row `row` of the picture resampled along x to `width` pixels: weighted sums per channel, weights in units.
template <uint32_t kBytes>
void resample_row(const Picture& source, uint32_t row, uint32_t width, uint64_t* sums) {
  const uint32_t channels = source.channels;
  const uint8_t* line = source.bytes + uint64_t{row} * source.width * channels * kBytes;
  for (uint32_t x = 0; x < width; ++x) {
    uint64_t* sum = sums + uint64_t{x} * channels;
    for (uint32_t c = 0; c < channels; ++c) sum[c] = 0;
    const Span span = span_of(x, source.width, width);
    for (uint64_t i = span.first; i <= span.last; ++i) {
      const uint64_t weight = overlap(i, x, source.width, width);
      const uint8_t* pixel = line + i * channels * kBytes;
      for (uint32_t c = 0; c < channels; ++c) sum[c] += weight * channel_at<kBytes>(pixel + c * kBytes);
    }
  }
}

template <uint32_t kBytes>
void resample(engine::Scratch& scratch, const Picture& source, uint32_t width, uint32_t height, uint8_t* out) {
  const uint64_t values = uint64_t{width} * source.channels;
  uint64_t* row_sums = scratch.take<uint64_t>(values);
  uint64_t* sums = scratch.take<uint64_t>(values);
  const uint64_t units = uint64_t{source.width} * source.height;
  uint64_t summed_row = ~uint64_t{0};  // the source row whose sums `row_sums` holds
  for (uint32_t y = 0; y < height; ++y) {
    for (uint64_t k = 0; k < values; ++k) sums[k] = 0;
    const Span span = span_of(y, source.height, height);
    for (uint64_t j = span.first; j <= span.last; ++j) {
      // Consecutive target rows share at most their boundary source row, the one summed last.
      if (j != summed_row) {
        resample_row<kBytes>(source, static_cast<uint32_t>(j), width, row_sums);
        summed_row = j;
      }
      const uint64_t weight = overlap(j, y, source.height, height);
      for (uint64_t k = 0; k < values; ++k) sums[k] += weight * row_sums[k];
    }
    uint8_t* line = out + uint64_t{y} * values * kBytes;
    for (uint64_t k = 0; k < values; ++k) {
      put_channel<kBytes>(line + k * kBytes, static_cast<uint32_t>((2 * sums[k] + units) / (2 * units)));
    }
  }
}

// The level of an RGB pixel: the luma 0.299 R + 0.587 G + 0.114 B in double precision, added in that
// order, rounded to nearest with halves upwards.
uint32_t luma_level(uint32_t r, uint32_t g, uint32_t b) {
  const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
  const auto whole = static_cast<uint32_t>(luma);
  const uint32_t level = luma - whole >= 0.5 ? whole + 1 : whole;
  return level > 65535 ? 65535 : level;
}

// The grey levels of `count` pixels of `channels` channels of kBytes bytes each (see fh_op_g16), with the
// colour channels in red-first or blue-first order.
template <int kBytes>
void convert_to_gray(const uint8_t* source, uint64_t count, uint32_t channels, bool blue_first, uint8_t* gray) {
  const uint32_t red = blue_first ? 2 * kBytes : 0, blue = blue_first ? 0 : 2 * kBytes;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* p = source + i * channels * kBytes;
    const uint32_t level = channels < 3 ? channel_at<kBytes>(p)
                                        : luma_level(channel_at<kBytes>(p + red), channel_at<kBytes>(p + kBytes),
                                                     channel_at<kBytes>(p + blue));
    put_channel<kBytes>(gray + kBytes * i, level);
  }
}

// The levels of four-channel pixels with 8-bit channels, two pixels to a 64-bit word, one in each 32-bit
// half. For 8-bit channels the luma is N / 1000 with N = 299 R + 587 G + 114 B, up to a rounding error far
// below 1 / 1000, so the level is floor((N + 500) / 1000) unless N + 500 is a multiple of 1000: then the
// luma lies within that error of a half, and only the double-precision sum tells which way it rounds.
void convert_four_channels8_to_gray(const uint8_t* source, uint64_t count, bool blue_first, uint8_t* gray) {
  constexpr uint64_t kLowBytes = 0x000000FF000000FFull;
  constexpr uint64_t kLaneOnes = 0x0000000100000001ull;
  const uint64_t first_weight = blue_first ? 114 : 299, third_weight = blue_first ? 299 : 114;
  uint64_t i = 0;
  for (; i + 2 <= count; i += 2) {
    uint64_t word;
    __builtin_memcpy(&word, source + 4 * i, sizeof word);
    const uint64_t n = (word & kLowBytes) * first_weight + ((word >> 8) & kLowBytes) * 587 +
                       ((word >> 16) & kLowBytes) * third_weight + 500 * kLaneOnes;
    // floor(n / 1000) = floor(floor(n / 8) / 125) = (floor(n / 8) × 33555) >> 22, exact for n < 2¹⁸.
    const uint64_t levels = ((((n >> 3) & (0x7FFF * kLaneOnes)) * 33555) >> 22) & kLowBytes;
    const uint64_t off_half = levels * 1000 ^ n;
    if (static_cast<uint32_t>(off_half) == 0 || (off_half >> 32) == 0) {
      convert_to_gray<1>(source + 4 * i, 2, 4, blue_first, gray + i);
    } else {
      gray[i] = static_cast<uint8_t>(levels);
      gray[i + 1] = static_cast<uint8_t>(levels >> 32);
    }
  }
  convert_to_gray<1>(source + 4 * i, count - i, 4, blue_first, gray + i);
}

// The grey raster of a picture of kBytes-byte channels, the operations fh_op_g8 and fh_op_g16.
template <int kBytes>
uint32_t gray_of_picture(uint32_t pixels, uint32_t pixels_length, uint32_t width, uint32_t height, uint32_t channels,
                         bool blue_first, uint32_t out) {
  const uint64_t count = engine::pixel_count(width, height);
  if (channels < 1 || channels > 4 || count == 0 ||
      !engine::raster_input_valid(pixels, pixels_length, width, height, uint64_t{channels} * kBytes) ||
      !engine::block_in_memory(out, kBytes * count)) {
    return 0;
  }
  engine::Scratch scratch;
  uint8_t* gray = scratch.take<uint8_t>(kBytes * count);
  const uint8_t* source = engine::at(pixels);
  if (kBytes == 1 && channels == 4) {
    convert_four_channels8_to_gray(source, count, blue_first, gray);
  } else {
    convert_to_gray<kBytes>(source, count, channels, blue_first, gray);
  }
  return engine::deliver_from_scratch(scratch, gray, kBytes * count, out, static_cast<uint32_t>(kBytes * count));
}

}  // namespace

uint32_t fh_op_resample(uint32_t pixels, uint32_t pixels_length, uint32_t width, uint32_t height, uint32_t channels,
                        uint32_t bytes_per_channel, uint32_t new_width, uint32_t new_height, uint32_t out) {
  if (channels < 1 || channels > 4 || (bytes_per_channel != 1 && bytes_per_channel != 2)) return 0;
  const uint64_t bytes_per_pixel = uint64_t{channels} * bytes_per_channel;
  const uint64_t out_length = engine::pixel_count(new_width, new_height) * bytes_per_pixel;
  if (engine::pixel_count(width, height) == 0 || out_length == 0 ||
      !engine::raster_input_valid(pixels, pixels_length, width, height, bytes_per_pixel) ||
      !engine::block_in_memory(out, out_length)) {
    return 0;
  }
  const Picture source{engine::at(pixels), width, height, channels};
  engine::Scratch scratch;
  uint8_t* result = scratch.take<uint8_t>(out_length);
  if (bytes_per_channel == 1) {
    resample<1>(scratch, source, new_width, new_height, result);
  } else {
    resample<2>(scratch, source, new_width, new_height, result);
  }
  return engine::deliver_from_scratch(scratch, result, out_length, out, static_cast<uint32_t>(out_length));
}

uint32_t fh_op_g16(uint32_t pixels, uint32_t pixels_length, uint32_t width, uint32_t height, uint32_t channels,
                   uint32_t out) {
  return gray_of_picture<2>(pixels, pixels_length, width, height, channels, false, out);
}

uint32_t fh_op_g8(uint32_t pixels, uint32_t pixels_length, uint32_t width, uint32_t height, uint32_t channels,
                  uint32_t order, uint32_t out) {
  if (order != fh::kRedFirst && order != fh::kBlueFirst) return 0;
  return gray_of_picture<1>(pixels, pixels_length, width, height, channels, order == fh::kBlueFirst, out);
}
