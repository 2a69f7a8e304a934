// A photo's orientation as its camera recorded it in the Exif data of a JPEG, applied the way the web
// views apply it when they decode the file, so that the analyser measures the picture the desktop
// program shows.
#pragma once
#include <cstdint>
#include <span>

#include "image_decoding.h"

namespace cli {

// The Exif orientation (1 … 8) an APP1 segment's data gives; 1 (as stored) when the segment holds
// no Exif data, no orientation or one outside 1 … 8.
int exif_orientation(std::span<const uint8_t> app1);

// Turns and mirrors an 8-bit image from the orientation it was stored in to the one it is seen in:
// 2 mirrored, 3 upside down, 4 flipped, 5 transposed, 6 turned a quarter clockwise, 7 transversed,
// 8 turned a quarter anticlockwise; anything else leaves it as it is.
void apply_orientation(DecodedImage& image, int orientation);

}  // namespace cli
