/*
 * Pixel rules used by the analysis: 8-bit grey from RGBA, fitting a size under a maximum side,
 * cropping and rotating by an analysis file's geometry, the automatic rolling-ball radius, and
 * counting the pixels inside an ROI disc. All rounding goes through round_half_up. cropped keeps
 * the input's depth, while rotated reads only rgb16 and always yields a 16-bit image.
 */
#include "page_rules.h"

#include <algorithm>
#include <cmath>

#include "input_error.h"

namespace cli {

// Halves go toward positive infinity: 2.5 gives 3 and -2.5 gives -2, where std::round would give
// -3.
double round_half_up(double value) {
  const double floor = std::floor(value);
  return value - floor >= 0.5 ? floor + 1 : floor;
}

GreyRaster page_grey_raster(const DecodedImage& image) {
  const std::size_t pixels = std::size_t{image.width} * image.height;
  GreyRaster raster{image.width, image.height, 8, std::vector<uint8_t>(pixels)};
  for (std::size_t pixel = 0; pixel < pixels; ++pixel) {
    // Four bytes per pixel are read from rgba8, so the image must be 8-bit RGBA.
    const uint8_t* rgba = image.rgba8.data() + pixel * 4;
    // The order of the additions is part of the result; the rounded luma never leaves 0 … 255.
    const double luma = 0.299 * rgba[0] + 0.587 * rgba[1] + 0.114 * rgba[2];
    raster.levels[pixel] = static_cast<uint8_t>(round_half_up(luma));
  }
  return raster;
}

// Scales by the smaller of the two ratios so both sides fit. For example, 4000 × 3000 with a
// maximum of 2000 gives factor 0.5 and 2000 × 1500. An image already within the limit is returned
// unchanged. A side that rounds to 0 gives nullopt.
std::optional<Size> fitted_size(uint32_t width, uint32_t height, uint32_t max_side) {
  if (width <= max_side && height <= max_side) return Size{width, height};
  const double factor = std::min(static_cast<double>(max_side) / width, static_cast<double>(max_side) / height);
  const double fitted_width = round_half_up(width * factor);
  const double fitted_height = round_half_up(height * factor);
  if (fitted_width <= 0 || fitted_height <= 0) return std::nullopt;
  return Size{static_cast<uint32_t>(fitted_width), static_cast<uint32_t>(fitted_height)};
}

// Rounds the rectangle, clamps its origin at 0 and trims its size to what remains of the image.
// For example, x = 90.5 and w = 20 on a 100-pixel-wide image give x = 91 and width 9. The size can
// come out zero or negative for a rectangle off the image.
PixelRegion crop_region(const CropRect& rect, uint32_t width, uint32_t height) {
  const auto x = static_cast<int64_t>(std::max(0.0, round_half_up(rect.x)));
  const auto y = static_cast<int64_t>(std::max(0.0, round_half_up(rect.y)));
  return PixelRegion{x, y, std::min(static_cast<int64_t>(round_half_up(rect.w)), int64_t{width} - x),
                     std::min(static_cast<int64_t>(round_half_up(rect.h)), int64_t{height} - y)};
}

// Copies the region row by row: 16-bit images hold three channels per pixel in rgb16, all others
// four in rgba8.
DecodedImage cropped(const DecodedImage& image, const CropRect& rect) {
  const PixelRegion region = crop_region(rect, image.width, image.height);
  if (region.width <= 0 || region.height <= 0) throw InputError("the analysis file's crop lies outside this image");
  DecodedImage out;
  out.width = static_cast<uint32_t>(region.width);
  out.height = static_cast<uint32_t>(region.height);
  out.depth = image.depth;
  const std::size_t channels = image.depth == 16 ? 3 : 4;
  for (int64_t y = region.y; y < region.y + region.height; ++y) {
    const std::size_t first = (static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(region.x)) * channels;
    const std::size_t count = static_cast<std::size_t>(region.width) * channels;
    if (image.depth == 16) {
      out.rgb16.insert(out.rgb16.end(), image.rgb16.begin() + first, image.rgb16.begin() + first + count);
    } else {
      out.rgba8.insert(out.rgba8.end(), image.rgba8.begin() + first, image.rgba8.begin() + first + count);
    }
  }
  return out;
}

// Maps any angle into [0, 360): -90 gives 270 and 720 gives 0. Adding 0.0 turns a -0 result into
// +0.
double normalised_to_360(double degrees) { return std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0) + 0.0; }

// Returns the bounding box of the turned rectangle, rounded up and at least 1 on each side. For
// example, 100 × 50 turned 45 degrees gives 107 × 107.
Size rotated_size(uint32_t width, uint32_t height, double turn) {
  const double theta = (turn * M_PI) / 180;
  const double cos = std::fabs(std::cos(theta));
  const double sin = std::fabs(std::sin(theta));
  return Size{static_cast<uint32_t>(std::max(1.0, std::ceil(std::fabs(width * cos) + std::fabs(height * sin)))),
              static_cast<uint32_t>(std::max(1.0, std::ceil(std::fabs(width * sin) + std::fabs(height * cos))))};
}

// Maps each output pixel centre back into the source and samples it bilinearly between the four
// nearest source centres, with the neighbours clamped at the edges. Output pixels whose source
// point falls outside the image stay white (65535).
DecodedImage rotated(const DecodedImage& image, double turn) {
  const Size size = rotated_size(image.width, image.height, turn);
  const double theta = (turn * M_PI) / 180;
  const double cos = std::cos(theta);
  const double sin = std::sin(theta);
  const double w = image.width;
  const double h = image.height;
  DecodedImage out;
  out.width = size.width;
  out.height = size.height;
  out.depth = 16;
  out.rgb16.assign(std::size_t{size.width} * size.height * 3, 65535);
  const auto level = [&image](double x, double y, int channel) -> double {
    const auto column = static_cast<std::size_t>(std::clamp(x, 0.0, static_cast<double>(image.width - 1)));
    const auto row = static_cast<std::size_t>(std::clamp(y, 0.0, static_cast<double>(image.height - 1)));
    return image.rgb16[(row * image.width + column) * 3 + channel];
  };
  for (uint32_t y = 0; y < size.height; ++y) {
    const double dy = y + 0.5 - size.height / 2.0;
    for (uint32_t x = 0; x < size.width; ++x) {
      const double dx = x + 0.5 - size.width / 2.0;
      const double sx = cos * dx + sin * dy + w / 2;
      const double sy = -sin * dx + cos * dy + h / 2;
      if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
      // Subtracting 0.5 puts pixel centres at whole numbers, so x0 and y0 are the upper-left
      // neighbour, and fx and fy are the weights toward the next pixel.
      const double x0 = std::floor(sx - 0.5);
      const double y0 = std::floor(sy - 0.5);
      const double fx = sx - 0.5 - x0;
      const double fy = sy - 0.5 - y0;
      uint16_t* pixel = out.rgb16.data() + (std::size_t{y} * size.width + x) * 3;
      for (int channel = 0; channel < 3; ++channel) {
        const double top = level(x0, y0, channel) * (1 - fx) + level(x0 + 1, y0, channel) * fx;
        const double bottom = level(x0, y0 + 1, channel) * (1 - fx) + level(x0 + 1, y0 + 1, channel) * fx;
        pixel[channel] = static_cast<uint16_t>(round_half_up(top * (1 - fy) + bottom * fy));
      }
    }
  }
  return out;
}

// Takes three times the largest ROI radius, rounded and clamped to 5 … 200, using the default
// radius when there are no ROIs. For example, radii 12 and 20 give 60, and a largest radius of 1
// gives 5.
uint32_t automatic_rolling_ball_radius(const std::vector<Roi>& rois, double default_radius) {
  double largest = default_radius;
  if (!rois.empty()) {
    largest = -INFINITY;
    for (const Roi& roi : rois) largest = std::max(largest, roi.radius);
  }
  return static_cast<uint32_t>(std::clamp(round_half_up(3 * largest), 5.0, 200.0));
}

namespace {

// A window bound as an index, truncated; negative values and NaN give 0 (upper bounds: NaN gives `last`).
uint64_t lower_index(float bound) { return bound > 0.0f ? static_cast<uint64_t>(std::min(bound, 4294967296.0f)) : 0; }
// Caps the bound at 2^32 so the float-to-integer conversion stays in range, then clamps the result
// to `last`.
uint64_t upper_index(float bound, uint64_t last) {
  if (bound != bound) return last;
  if (!(bound > 0.0f)) return 0;
  return std::min(static_cast<uint64_t>(std::min(bound, 4294967296.0f)), last);
}

}  // namespace

// Counts pixels whose integer coordinates lie within the radius of the centre, computed in float
// as the desktop rule is. Only the bounding rows and columns are visited: the upper bound is
// widened by just under one pixel, and both ends are clamped to the image. For example, a radius-1
// ROI at (5, 5) well inside the image counts 5 pixels.
uint64_t disc_pixel_count(const Roi& roi, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return 0;
  const auto cx = static_cast<float>(roi.cx);
  const auto cy = static_cast<float>(roi.cy);
  const auto radius = static_cast<float>(roi.radius);
  const float limit = radius * radius;
  uint64_t count = 0;
  const uint64_t last_row = upper_index(cy + radius + 0.999f, height - 1);
  const uint64_t last_column = upper_index(cx + radius + 0.999f, width - 1);
  for (uint64_t y = lower_index(cy - radius); y <= last_row; ++y) {
    const float dy = static_cast<float>(y) - cy;
    const float dy_squared = dy * dy;
    for (uint64_t x = lower_index(cx - radius); x <= last_column; ++x) {
      const float dx = static_cast<float>(x) - cx;
      count += dy_squared + dx * dx <= limit;
    }
  }
  return count;
}

}  // namespace cli
