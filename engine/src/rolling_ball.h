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

// The same image written into `image` (width × height values) for a raster with pixels; working room comes
// from `scratch`.
void compute_rolling_ball_background(Scratch& scratch, const uint8_t* gray, uint32_t width, uint32_t height,
                                     uint32_t radius, bool invert, float* image);

}  // namespace engine
