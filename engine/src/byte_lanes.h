// Eight pixels of a byte raster at once: a 64-bit word holds eight byte lanes, or four 16-bit lanes when
// sums need room. Masks hold one byte per pixel, 0 or 0xFF, so that AND of two words is the lanes'
// minimum and OR their maximum.
#pragma once
#include <stdint.h>

namespace engine {

constexpr uint8_t kForeground = 0xFF;
constexpr uint64_t kWordBytes = 8;
constexpr uint64_t kEvenBytes = 0x00FF00FF00FF00FFull;  // the low byte of each 16-bit lane
constexpr uint64_t kLaneOnes = 0x0001000100010001ull;  // 1 in each 16-bit lane

inline uint64_t load_word(const uint8_t* p) {
  uint64_t word;
  __builtin_memcpy(&word, p, kWordBytes);
  return word;
}

inline void store_word(uint8_t* p, uint64_t word) { __builtin_memcpy(p, &word, kWordBytes); }

// The number of 0xFF bytes in a word of mask bytes (each 0 or 0xFF): their low bits summed by one
// multiplication into the top byte, with no population count instruction needed.
inline uint64_t marked_bytes(uint64_t mask_word) {
  return ((mask_word & (kLaneOnes * 0x0101)) * (kLaneOnes * 0x0101)) >> 56;
}

// Bytes that are nonzero become 0xFF, the others 0.
inline uint64_t nonzero_bytes(uint64_t word) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t high_bits = (((word & kLow7) + kLow7) | word) & ~kLow7;
  return (high_bits >> 7) * 0xFF;
}

// Bytes at or above `level` (1 … 255) become 0xFF, the others 0.
inline uint64_t bytes_at_least(uint64_t word, uint32_t level) {
  const uint64_t bias = (256 - uint64_t{level}) * kLaneOnes;  // carries into bit 8 of a lane from `level` on
  const uint64_t even = (((word & kEvenBytes) + bias) >> 8) & kLaneOnes;
  const uint64_t odd = ((((word >> 8) & kEvenBytes) + bias) >> 8) & kLaneOnes;
  return (even | (odd << 8)) * 0xFF;
}

}  // namespace engine
