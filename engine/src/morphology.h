// Detection's third stage, also the operation `fh_op_m`: the 3 × 3 opening of a mask.
#pragma once
#include <stdint.h>

namespace engine {

// Opens a 0/0xFF mask into `out` (which may be the mask itself), using two working rasters of the same
// size: an erosion, then a dilation, each over the 3 × 3 neighbourhood. Only pixels with a whole
// neighbourhood inside the image are computed; the one-pixel frame, and all of a raster narrower or lower
// than 3, is 0.
void open_mask(const uint8_t* mask, uint8_t* out, uint8_t* work_a, uint8_t* work_b, uint32_t width,
               uint32_t height);

}  // namespace engine
