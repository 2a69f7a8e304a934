/*
 * Reads the orientation tag from the first IFD of an Exif APP1 block through libexif, and remaps
 * an 8-bit RGBA buffer so that it is laid out as the picture is seen. exif_orientation gives 1
 * whenever the tag is absent, badly shaped or out of range. apply_orientation leaves the image
 * alone for 1 and for any value outside 2 … 8. The two calls can therefore be chained with no
 * check in between.
 */
#include "photo_orientation.h"

#include <libexif/exif-data.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace cli {
namespace {

// Drops the reference that exif_data_new handed out, so the ExifData is released on every return
// path.
struct ExifDataRelease {
  void operator()(ExifData* data) const { exif_data_unref(data); }
};

}  // namespace

int exif_orientation(std::span<const uint8_t> app1) {
  std::unique_ptr<ExifData, ExifDataRelease> exif(exif_data_new());
  if (!exif) return 1;
  // As stored: without this, loading adds the entries the standard asks for and mends others.
  exif_data_unset_option(exif.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  // The load result is not checked; whatever did load is judged only by the entry lookup below.
  exif_data_load_data(exif.get(), app1.data(), static_cast<unsigned int>(app1.size()));
  const ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  // A usable orientation is a SHORT with at least one component and two bytes of data; any other
  // shape counts as 1.
  if (entry == nullptr || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 || entry->size < 2) return 1;
  // Read in the byte order the block declares, so II and MM files give the same value.
  const int orientation = exif_get_short(entry->data, exif_data_get_byte_order(exif.get()));
  return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

void apply_orientation(DecodedImage& image, int orientation) {
  if (orientation < 2 || orientation > 8) return;
  const uint32_t width = image.width, height = image.height;
  // Orientations 5 … 8 include a transpose, so a 96 × 64 stored image is seen as 64 × 96.
  const bool sides_swapped = orientation >= 5;
  const uint32_t seen_width = sides_swapped ? height : width;
  const uint32_t seen_height = sides_swapped ? width : height;
  std::vector<uint8_t> seen(image.rgba8.size());
  for (uint32_t y = 0; y < seen_height; ++y) {
    for (uint32_t x = 0; x < seen_width; ++x) {
      // The stored pixel seen at (x, y).
      uint32_t from_x = x, from_y = y;
      // This is an inverse mapping: for each seen pixel it finds the stored one. For 6 on a 96 ×
      // 64 image, seen (0, 0) takes stored (0, 63), so the stored bottom-left lands top-left.
      switch (orientation) {
        case 2: from_x = width - 1 - x; break;
        case 3: from_x = width - 1 - x; from_y = height - 1 - y; break;
        case 4: from_y = height - 1 - y; break;
        case 5: from_x = y; from_y = x; break;
        case 6: from_x = y; from_y = height - 1 - x; break;
        case 7: from_x = width - 1 - y; from_y = height - 1 - x; break;
        case 8: from_x = width - 1 - y; from_y = x; break;
        default: break;
      }
      // The source is indexed with the stored width, because the buffer keeps its stored layout
      // until the move below.
      const uint8_t* pixel = image.rgba8.data() + (std::size_t{from_y} * width + from_x) * 4;
      std::copy(pixel, pixel + 4, seen.data() + (std::size_t{y} * seen_width + x) * 4);
    }
  }
  image.rgba8 = std::move(seen);
  image.width = seen_width;
  image.height = seen_height;
}

}  // namespace cli
