// The rolling-ball background image: at every pixel, the apex height of a paraboloid cap of radius R
// pushed against the grey-level surface, computed exactly at full resolution and lightly smoothed.
#pragma once
#include <stdint.h>

#include "depth.h"
#include "memory.h"

namespace engine {

// Background image of a width × height raster of levels of `Depth`, one value per pixel in raster order,
// taken from the operation's `scratch`; nullptr when the raster has no pixels. With `invert` the cap is
// pressed onto the surface from above (dark spots on a light membrane), otherwise it rolls under it. Radius 0
// gives the levels themselves. The paraboloid is (dx² + dy²) / 2R in 8-bit levels, scaled to the depth.
template <typename Depth = EightBit>
const float* rolling_ball_background(Scratch& scratch, const uint8_t* levels, uint32_t width, uint32_t height,
                                     uint32_t radius, bool invert);

// The same image written into `image` (width × height values) for a raster with pixels; working room comes
// from `scratch`.
template <typename Depth>
void compute_rolling_ball_background(Scratch& scratch, const uint8_t* levels, uint32_t width, uint32_t height,
                                     uint32_t radius, bool invert, float* image);

}  // namespace engine
