// Little-endian access to records in engine memory, and the argument checks shared by the operations.
#pragma once
#include <stdint.h>

#include "memory.h"

namespace engine {

inline uint32_t load_u32(const uint8_t* p) {
  uint32_t value;
  __builtin_memcpy(&value, p, 4);
  return value;
}

inline float load_f32(const uint8_t* p) {
  float value;
  __builtin_memcpy(&value, p, 4);
  return value;
}

inline double load_f64(const uint8_t* p) {
  double value;
  __builtin_memcpy(&value, p, 8);
  return value;
}

inline void store_u32(uint8_t* p, uint32_t value) { __builtin_memcpy(p, &value, 4); }

inline void store_f32(uint8_t* p, float value) { __builtin_memcpy(p, &value, 4); }

inline void store_f64(uint8_t* p, double value) { __builtin_memcpy(p, &value, 8); }

inline float f32_from_bits(uint32_t bits) {
  float value;
  __builtin_memcpy(&value, &bits, 4);
  return value;
}

// Pixel count of a raster, formed without overflow.
inline uint64_t pixel_count(uint32_t width, uint32_t height) { return uint64_t{width} * height; }

// An input raster of `bytes_per_pixel` bytes per pixel: given, exactly the right length, inside memory.
inline bool raster_input_valid(uint32_t offset, uint32_t length, uint32_t width, uint32_t height,
                               uint64_t bytes_per_pixel) {
  return uint64_t{length} == pixel_count(width, height) * bytes_per_pixel && block_in_memory(offset, length);
}

// Copies an assembled result to the caller's block when it fits the capacity; returns its length or 0.
inline uint32_t deliver(const uint8_t* result, uint64_t length, uint32_t out, uint32_t capacity) {
  if (length > capacity) return 0;
  __builtin_memcpy(at(out), result, length);
  return static_cast<uint32_t>(length);
}

}  // namespace engine
