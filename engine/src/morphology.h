// Detection's third stage, also the operation `fh_op_m`: the 3 × 3 opening of a mask.
#pragma once
#include <stdint.h>

namespace engine {

// The working room of `open_mask` in bytes: seven rows.
inline uint64_t opening_room(uint32_t width) { return 7 * uint64_t{width}; }

// Opens a 0/0xFF mask into `out` (which may be the mask itself), using `room` (`opening_room` bytes): an
// erosion, then a dilation, each over the 3 × 3 neighbourhood. Only pixels with a whole neighbourhood
// inside the image are computed; the one-pixel frame, and all of a raster narrower or lower than 3, is 0.
void open_mask(const uint8_t* mask, uint8_t* out, uint8_t* room, uint32_t width, uint32_t height);

}  // namespace engine
