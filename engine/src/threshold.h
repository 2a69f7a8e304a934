// The global threshold methods: each chooses one grey level from the histogram of a byte sequence.
#pragma once
#include <stdint.h>

namespace engine {

enum class ThresholdMethod : uint32_t { kOtsu = 0, kTriangle = 1, kIsoData = 2, kLi = 3 };

struct Histogram {
  uint32_t count[256];
  uint64_t total;  // the number of bytes counted
};

Histogram histogram_of(const uint8_t* bytes, uint64_t length);

// The level chosen by `method`; the histogram must hold at least one byte.
uint32_t threshold_level(ThresholdMethod method, const Histogram& histogram);

}  // namespace engine
