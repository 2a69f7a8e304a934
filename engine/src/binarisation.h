// Detection's second stage: the foreground mask from the smoothed raster, by a global cut or a local mean,
// and the parameters that the sensitivity and the raster size decide.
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

// Foreground (0xFF) where the smoothed level is at least `level` (1 … 255), or, with `below`, below it.
void binarise_global(const uint8_t* smoothed, uint8_t* mask, uint64_t pixels, uint32_t level, bool below);

class Scratch;

// The adaptive method marks foreground where a pixel lies more than `offset` (2 … 40) below (dark spots)
// or above (light spots) the integer mean of the window of half-width `half_width` around it, cut off at
// the image edges. Two ways give that mask; `binarise_adaptive` takes the faster one that applies.
void binarise_adaptive(const uint8_t* smoothed, uint8_t* mask, Scratch& scratch, uint32_t width, uint32_t height,
                       int32_t offset, uint64_t half_width, bool dark_spots);

// With sums in 64 bits: for every raster.
void binarise_adaptive_wide(const uint8_t* smoothed, uint8_t* mask, Scratch& scratch, uint32_t width,
                            uint32_t height, int64_t offset, uint64_t half_width, bool dark_spots);

// With sums in 32 bits, several columns at once: only where `adaptive_sums_fit_32_bits`.
void binarise_adaptive_narrow(const uint8_t* smoothed, uint8_t* mask, Scratch& scratch, uint32_t width,
                              uint32_t height, uint32_t offset, uint64_t half_width, bool dark_spots);

// Whether every window sum and limit of the adaptive method fits 32 bits: for windows of up to about
// 3,800 pixels a side.
bool adaptive_sums_fit_32_bits(uint32_t width, uint32_t height, uint64_t half_width);

}  // namespace engine
