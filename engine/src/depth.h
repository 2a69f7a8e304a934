// The two depths of grey raster the engine measures: 8-bit levels, one byte per pixel, and 16-bit levels,
// two bytes per pixel, little-endian. Quantification and the rolling-ball background work on either with
// the same arithmetic; only the levels, their top level and the scale of the rolling ball differ.
#pragma once
#include <stdint.h>

namespace engine {

struct EightBit {
  static constexpr uint32_t kBytesPerLevel = 1;
  static constexpr uint32_t kTop = 255;
  // The level of pixel `index`.
  static uint32_t at(const uint8_t* levels, uint64_t index) { return levels[index]; }
};

struct SixteenBit {
  static constexpr uint32_t kBytesPerLevel = 2;
  static constexpr uint32_t kTop = 65535;
  static uint32_t at(const uint8_t* levels, uint64_t index) {
    uint16_t level;
    __builtin_memcpy(&level, levels + 2 * index, 2);
    return level;
  }
};

// How many levels of a depth one level of an 8-bit raster spans: 1, or 257 for 16-bit (65535 / 255).
// The rolling ball's paraboloid is this much higher at the same distance, so that a raster whose levels
// are all multiplied by it gets a background multiplied by it.
template <typename Depth>
constexpr float level_scale() {
  return static_cast<float>(Depth::kTop / EightBit::kTop);
}

}  // namespace engine
