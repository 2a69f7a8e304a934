// The benchmark workloads, shared by the native benchmarks and (written to files) the module's.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace engine_bench {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kSide = 4096;

// A 4096 × 4096 dot blot: a light membrane with uneven illumination and noise, 96 dark dots (8 × 12).
const Bytes& blot_gray();
// The same blot as RGBA pixels.
const Bytes& blot_rgba();
// ROI list records (count, then id, cx, cy, radius) of `count` ROIs of radius 20: for 96, one per dot;
// otherwise a square grid over the image.
Bytes roi_records(uint32_t count);
// Quantification settings records.
Bytes annular_settings();
Bytes rolling_ball_settings(uint32_t radius);
// Standards record of an 8-point two-fold ELISA-style standard series on a four-parameter logistic, and a
// samples record of `count` signals spread over and a little beyond its range.
Bytes curve_standards();
Bytes curve_samples(uint32_t count);

// Writes every workload input into `directory` for the module's benchmark; false on failure.
bool write_workloads(const std::string& directory);

}  // namespace engine_bench
