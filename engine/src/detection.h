// Spot detection: the binarisation parameters that the sensitivity and the raster size decide.
#pragma once
#include <stdint.h>

namespace engine {

// The cut of the global methods: a pixel is foreground when it lies below it (dark spots) or above
// it (light spots). `level` is the threshold method's level; the result lies in 1 … 254.
uint32_t global_cut(uint32_t level, float sensitivity, bool dark_spots);

// The offset C of the adaptive method between a pixel and its local mean, in 2 … 40.
int32_t adaptive_offset(float sensitivity);

// The half-width R of the adaptive method's square window.
uint32_t adaptive_half_width(uint32_t width, uint32_t height);

}  // namespace engine
