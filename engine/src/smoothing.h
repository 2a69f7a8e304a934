// Detection's first stage: a separable 5-tap binomial filter (1, 4, 6, 4, 1 over 16).
#pragma once
#include <stdint.h>

namespace engine {

// The working room of `smooth` in bytes: five rows.
inline uint64_t smoothing_room(uint32_t width) { return 5 * uint64_t{width}; }

// Smooths a width × height grey raster into `smoothed`, using `room` (`smoothing_room` bytes): a
// horizontal pass, then a vertical pass of that; each pass rounds to whole levels, and lines outside the
// raster repeat its edge.
void smooth(const uint8_t* gray, uint8_t* room, uint8_t* smoothed, uint32_t width, uint32_t height);

}  // namespace engine
