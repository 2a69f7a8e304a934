// The rolling-ball background image: at every pixel, the apex height of a paraboloid cap of radius R
// pushed against the grey-level surface, computed exactly at full resolution and lightly smoothed.
#pragma once
#include <stdint.h>

#include "memory.h"

namespace engine {

// Background image of a width × height grey raster, one value per pixel in raster order, taken from the
// operation's `scratch`; nullptr when the raster has no pixels. With `invert` the cap is pressed onto the
// surface from above (dark spots on a light membrane), otherwise it rolls under it. Radius 0 gives the grey
// levels themselves.
const float* rolling_ball_background(Scratch& scratch, const uint8_t* gray, uint32_t width, uint32_t height,
                                     uint32_t radius, bool invert);

// The same image, remembered between calls: the engine keeps the last one it computed here, with a copy
// of the grey raster it came from, and hands it out again while raster content, size, radius and `invert`
// are unchanged (a drag moves ROIs, not pixels). At most one image is kept, and it yields its room to any
// later request that would otherwise grow memory, so the returned image is valid until the next
// allocation. When memory cannot hold one, the image is computed in `scratch` for this call only.
const float* remembered_rolling_ball_background(Scratch& scratch, const uint8_t* gray, uint32_t width,
                                                uint32_t height, uint32_t radius, bool invert);

}  // namespace engine
