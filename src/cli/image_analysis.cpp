#include "image_analysis.h"

#include <algorithm>

#include "image_decoding.h"
#include "input_error.h"
#include "page_rules.h"

namespace cli {
namespace {

// The working image: the decoded picture fitted to the page's largest side.
DecodedImage fitted(DecodedImage image) {
  const std::optional<Size> size = fitted_size(image.width, image.height, kMaxImageSide);
  if (!size) throw InputError("the image is too narrow to fit to " + std::to_string(kMaxImageSide) + " pixels");
  if (size->width == image.width && size->height == image.height) return image;
  return resampled(image, *size);
}

// The 8-bit raster the membrane rule judges: the raster itself, or a 16-bit raster's levels stretched
// from its darkest to its brightest level, (level − darkest) × 255 / (brightest − darkest) rounded to
// nearest with halves upwards, 0 when the raster holds one level only, as the page makes it.
GreyRaster eight_bit_view(const GreyRaster& raster) {
  if (raster.depth == 8) return raster;
  const std::size_t pixels = raster.levels.size() / 2;
  const auto level_at = [&raster](std::size_t pixel) {
    return raster.levels[pixel * 2] | (uint32_t{raster.levels[pixel * 2 + 1]} << 8);
  };
  uint32_t darkest = 65535, brightest = 0;
  for (std::size_t pixel = 0; pixel < pixels; ++pixel) {
    darkest = std::min(darkest, level_at(pixel));
    brightest = std::max(brightest, level_at(pixel));
  }
  GreyRaster view{raster.width, raster.height, 8, std::vector<uint8_t>(pixels)};
  const uint64_t span = brightest > darkest ? brightest - darkest : 0;
  for (std::size_t pixel = 0; pixel < pixels && span > 0; ++pixel) {
    view.levels[pixel] = static_cast<uint8_t>((510 * uint64_t{level_at(pixel) - darkest} + span) / (2 * span));
  }
  return view;
}

}  // namespace

ImageAnalysis analyse_image(std::span<const uint8_t> file_bytes, const Layout& layout) {
  if (layout.rois.empty()) throw InputError("the layout has no ROIs");
  DecodedImage image = fitted(decode_image(file_bytes));
  for (const GeometryStep& step : layout.geometry) {
    const double turn = normalised_to_360(step.rotation_degrees);
    if (step.crop) {
      image = cropped(image, *step.crop);
    } else if (turn != 0 && image.depth == 16) {
      // The page turns a 16-bit picture with its own arithmetic, then loads it as a new image: fitted.
      image = fitted(rotated(image, turn));
    } else if (turn != 0) {
      throw InputError("the analysis file rotates its image, which the desktop program does on a drawing surface "
                       "that cannot be reproduced bit for bit here; analyse this image in the desktop program");
    }
  }
  const GreyRaster raster = image.depth == 16 ? grey_raster_16(image) : page_grey_raster(image);

  ImageAnalysis analysis;
  analysis.width = raster.width;
  analysis.height = raster.height;
  analysis.depth = raster.depth;
  analysis.rois = layout.rois;
  if (layout.settings.polarity) {
    analysis.polarity = *layout.settings.polarity;
  } else {
    const PolarityVerdict verdict = membrane_polarity(eight_bit_view(raster));
    analysis.polarity = verdict.polarity;
    analysis.polarity_weak = verdict.weak;
  }
  analysis.settings.quant_mode = layout.settings.quant_mode;
  analysis.settings.background = layout.settings.background;
  analysis.settings.rolling_ball_radius =
      layout.settings.rolling_ball_radius.value_or(automatic_rolling_ball_radius(layout.rois, layout.settings.default_radius));
  analysis.results = quantify(raster, analysis.rois, analysis.polarity, analysis.settings);
  if (analysis.results.size() != analysis.rois.size()) throw InputError("the engine measured no results for this image");
  for (const Roi& roi : analysis.rois) analysis.pixel_counts.push_back(disc_pixel_count(roi, raster.width, raster.height));
  return analysis;
}

}  // namespace cli
