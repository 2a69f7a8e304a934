// The desktop page's rules between a decoded image and the quantification call, reproduced exactly:
// the grey raster, the working-image size, the crop region, the turn of a 16-bit picture, and the
// rolling-ball radius.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "image_decoding.h"
#include "layout.h"

namespace cli {

// A grey raster of 8-bit levels (one byte each) or 16-bit levels (two bytes each, little-endian).
struct GreyRaster {
  uint32_t width = 0;
  uint32_t height = 0;
  int depth = 8;
  std::vector<uint8_t> levels;
};

// The page-side grey raster of an 8-bit picture: per pixel the double-precision luma
// (0.299 R + 0.587 G) + 0.114 B, in that order, rounded half up. Alpha is ignored.
GreyRaster page_grey_raster(const DecodedImage& image);

struct Size {
  uint32_t width, height;
};

// The largest side the page works at.
constexpr uint32_t kMaxImageSide = 4096;

// The size an image is fitted to so that neither side exceeds `max_side` (its own size when it fits);
// none when a fitted side rounds to 0.
std::optional<Size> fitted_size(uint32_t width, uint32_t height, uint32_t max_side);

struct PixelRegion {
  int64_t x, y, width, height;
};

// The whole-pixel region a crop rectangle takes from an image of the given size; its size may come
// out 0 or less.
PixelRegion crop_region(const CropRect& rect, uint32_t width, uint32_t height);

// The image's pixels inside `region` (which has a positive size). Throws InputError otherwise.
DecodedImage cropped(const DecodedImage& image, const CropRect& rect);

// An angle in degrees brought to [0, 360).
double normalised_to_360(double degrees);

// The surface that holds an image of `width` × `height` turned by `turn` degrees (in [0, 360)): the
// ceiling of the turned extents, at least 1. The sine and cosine of quarter turns are not exactly 0 in
// double precision, so those come out one pixel larger than the swapped size.
Size rotated_size(uint32_t width, uint32_t height, double turn);

// A 16-bit picture turned clockwise by `turn` degrees (in [0, 360)) about its centre onto its
// `rotated_size`: each new pixel's centre taken back to the picture and interpolated bilinearly
// between the four nearest pixel centres (edges extended) in double precision, rounded half up; new
// pixels whose centre falls outside the picture are white (the top level).
DecodedImage rotated(const DecodedImage& image, double turn);

// Three times the largest ROI radius (the default radius for an empty list), rounded half up and
// limited to 5 … 200 pixels.
uint32_t automatic_rolling_ball_radius(const std::vector<Roi>& rois, double default_radius);

// The number of the raster's pixels in an ROI's disc, counted as quantification counts them (single
// precision, the same scan window).
uint64_t disc_pixel_count(const Roi& roi, uint32_t width, uint32_t height);

// JavaScript's Math.round: the nearest integer, halves towards positive infinity.
double round_half_up(double value);

}  // namespace cli
