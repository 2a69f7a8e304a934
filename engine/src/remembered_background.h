// The rolling-ball background image remembered between quantification calls: a drag moves ROIs, not
// pixels, so the image of the last call usually serves the next.
#pragma once
#include <stdint.h>

#include "memory.h"

namespace engine {

// The rolling-ball background image, remembered between calls: the engine keeps the last one it computed
// here, with a copy of the grey raster it came from, and hands it out again while raster content, size,
// radius and `invert` are unchanged. At most one image is kept, and it yields its room to any later request
// that would otherwise grow memory, so the returned image is valid until the next allocation. When memory
// cannot hold one, the image is computed in `scratch` for this call only. nullptr for a raster without
// pixels.
const float* remembered_rolling_ball_background(Scratch& scratch, const uint8_t* gray, uint32_t width,
                                                uint32_t height, uint32_t radius, bool invert);

}  // namespace engine
