// The global threshold methods: each chooses one grey level from the histogram of a byte sequence.
#pragma once
#include <stdint.h>

#include "contract.h"
#include "memory.h"

namespace engine {

struct Histogram {
  uint32_t count[256];
  uint64_t total;  // the number of bytes counted
};

// The histogram of `length` bytes, with working room from `scratch`.
Histogram histogram_of(Scratch& scratch, const uint8_t* bytes, uint64_t length);

// The level chosen by `method` (kOtsu … kLi; any other value acts as kOtsu); the histogram must hold at least one byte.
uint32_t threshold_level(fh::ThresholdMethod method, const Histogram& histogram);

}  // namespace engine
