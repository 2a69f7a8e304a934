// Grey conversion of RGBA rasters and the polarity of a grey raster.
#include "contract.h"
#include "memory.h"
#include "record_access.h"

using engine::at;

namespace {

// The weighted grey of four-byte pixels whose red byte is at `kRed` and blue byte at 2 − `kRed`.
template <int kRed>
uint32_t weighted_gray(uint32_t pixels_offset, uint32_t pixels_length, uint32_t width, uint32_t height, uint32_t out) {
  // A zero width or height is rejected together with a bad input range or output block; each
  // failure returns 0.
  const uint64_t pixels = engine::pixel_count(width, height);
  if (pixels == 0 || !engine::raster_input_valid(pixels_offset, pixels_length, width, height, 4) ||
      !engine::block_in_memory(out, pixels)) {
    return 0;
  }
  engine::Scratch scratch;
  uint8_t* gray = scratch.take<uint8_t>(pixels);
  const uint8_t* source = at(pixels_offset);
  for (uint64_t i = 0; i < pixels; ++i) {
    // Each pixel takes four bytes; kRed chooses the RGBA or BGRA order. The weights sum to 1000,
    // so the result never exceeds 255. For pure red 255: (76245 + 500) / 1000 = 76.
    const uint8_t* p = source + 4 * i;
    // The weighted sum rounded to the nearest level, exact halves upwards.
    gray[i] = static_cast<uint8_t>((299u * p[kRed] + 587u * p[1] + 114u * p[2 - kRed] + 500u) / 1000u);
  }
  return engine::deliver_from_scratch(scratch, gray, pixels, out, static_cast<uint32_t>(pixels));
}

}  // namespace

uint32_t fh_op_g(uint32_t rgba, uint32_t rgba_length, uint32_t width, uint32_t height, uint32_t out) {
  return weighted_gray<0>(rgba, rgba_length, width, height, out);
}

uint32_t fh_op_g_ordered(uint32_t pixels, uint32_t pixels_length, uint32_t width, uint32_t height, uint32_t order,
                         uint32_t out) {
  if (order == fh::kRedFirst) return weighted_gray<0>(pixels, pixels_length, width, height, out);
  if (order == fh::kBlueFirst) return weighted_gray<2>(pixels, pixels_length, width, height, out);
  // Any other order value returns 0.
  return 0;
}

uint32_t fh_op_p(uint32_t gray, uint32_t gray_length, uint32_t width, uint32_t height) {
  const uint64_t pixels = engine::pixel_count(width, height);
  // Empty or invalid input falls back to dark-on-light.
  if (pixels == 0 || !engine::raster_input_valid(gray, gray_length, width, height, 1)) return fh::kDarkOnLight;

  const uint32_t shorter = width < height ? width : height;
  // The border is a tenth of the shorter side, at least 1. For 100×60, band = 6 and the interior
  // is 88×48.
  const uint32_t band = shorter / 10 > 0 ? shorter / 10 : 1;
  const uint8_t* g = at(gray);

  uint64_t total_sum = 0;
  for (uint64_t i = 0; i < pixels; ++i) total_sum += g[i];

  uint64_t interior_sum = 0;
  uint64_t interior_count = 0;
  // If the raster is too thin for an interior, the whole raster counts as border. The interior
  // mean is then 0, so only an all-zero raster gives light-on-dark.
  if (width > 2 * band && height > 2 * band) {
    for (uint32_t y = band; y < height - band; ++y) {
      const uint8_t* row = g + uint64_t{y} * width;
      for (uint32_t x = band; x < width - band; ++x) interior_sum += row[x];
    }
    interior_count = uint64_t{width - 2 * band} * (height - 2 * band);
  }
  // Since band ≥ 1, the border is never empty and the divisor is positive.
  const uint64_t border_mean = (total_sum - interior_sum) / (pixels - interior_count);
  const uint64_t interior_mean = interior_count == 0 ? 0 : interior_sum / interior_count;
  // A tie counts as light-on-dark.
  return border_mean <= interior_mean ? fh::kLightOnDark : fh::kDarkOnLight;
}
