// The standard-curve operations: decoding the standards and sample records, and writing the curve and
// concentration records (layouts in operations.h).
#include "curve_fit.h"
#include "memory.h"
#include "operations.h"
#include "records.h"

using engine::at;

namespace {

constexpr uint64_t kStandardBytes = 16;
constexpr uint64_t kCurveHeaderBytes = 80;
constexpr uint64_t kSampleBytes = 8;
constexpr uint64_t kConcentrationBytes = 16;

using engine::load_f64;
using engine::store_f64;

// A list record: a count at offset 0, then `count` items of `item_bytes`; true when given, inside memory
// and exactly that long.
bool list_valid(uint32_t offset, uint32_t length, uint64_t item_bytes, uint32_t& count) {
  if (length < 4 || !engine::block_in_memory(offset, length)) return false;
  count = engine::load_u32(at(offset));
  return uint64_t{length} == 4 + item_bytes * count;
}

void store_curve(uint8_t* record, const engine::StandardCurve& curve, uint32_t count) {
  engine::store_u32(record, static_cast<uint32_t>(curve.status));
  engine::store_u32(record + 4, static_cast<uint32_t>(curve.model));
  engine::store_u32(record + 8, count);
  engine::store_u32(record + 12, curve.iterations);
  for (int p = 0; p < 4; ++p) store_f64(record + 16 + 8 * p, curve.parameters[p]);
  store_f64(record + 48, curve.r_squared);
  store_f64(record + 56, curve.lowest_signal);
  store_f64(record + 64, curve.highest_signal);
  store_f64(record + 72, curve.residual_sum_of_squares);
}

engine::StandardCurve load_curve(const uint8_t* record) {
  engine::StandardCurve curve{static_cast<engine::FitStatus>(engine::load_u32(record)),
                              static_cast<engine::CurveModel>(engine::load_u32(record + 4)),
                              engine::load_u32(record + 12),
                              {},
                              load_f64(record + 48),
                              load_f64(record + 56),
                              load_f64(record + 64),
                              load_f64(record + 72)};
  for (int p = 0; p < 4; ++p) curve.parameters[p] = load_f64(record + 16 + 8 * p);
  return curve;
}

}  // namespace

uint32_t fh_op_fit(uint32_t standards, uint32_t standards_length, uint32_t model, uint32_t out,
                   uint32_t out_capacity) {
  uint32_t count = 0;
  if (standards == 0 || out == 0 || model >= engine::kCurveModelCount) return 0;
  if (!list_valid(standards, standards_length, kStandardBytes, count)) return 0;
  if (!engine::block_in_memory(out, out_capacity)) return 0;
  const uint64_t result_length = kCurveHeaderBytes + 8 * uint64_t{count};
  if (result_length > out_capacity) return 0;

  engine::Scratch scratch;
  double* concentrations = scratch.take<double>(count);
  double* signals = scratch.take<double>(count);
  double* residuals = scratch.take<double>(count);
  for (uint32_t k = 0; k < count; ++k) {
    concentrations[k] = load_f64(at(standards) + 4 + kStandardBytes * k);
    signals[k] = load_f64(at(standards) + 12 + kStandardBytes * k);
  }
  const engine::StandardCurve curve = engine::fit_standard_curve(
      scratch, static_cast<engine::CurveModel>(model), concentrations, signals, count, residuals);

  uint8_t* result = scratch.take<uint8_t>(result_length);
  store_curve(result, curve, count);
  for (uint32_t k = 0; k < count; ++k) store_f64(result + kCurveHeaderBytes + 8 * k, residuals[k]);
  return engine::deliver(result, result_length, out, out_capacity);
}

uint32_t fh_op_invert(uint32_t curve_record, uint32_t curve_length, uint32_t samples, uint32_t samples_length,
                      uint32_t out, uint32_t out_capacity) {
  uint32_t count = 0;
  if (curve_record == 0 || samples == 0 || out == 0) return 0;
  if (curve_length < kCurveHeaderBytes || !engine::block_in_memory(curve_record, curve_length)) return 0;
  const engine::StandardCurve curve = load_curve(at(curve_record));
  if (curve.status != engine::FitStatus::kFitted || static_cast<uint32_t>(curve.model) >= engine::kCurveModelCount) {
    return 0;
  }
  if (!list_valid(samples, samples_length, kSampleBytes, count)) return 0;
  if (!engine::block_in_memory(out, out_capacity)) return 0;
  const uint64_t result_length = 4 + kConcentrationBytes * count;
  if (result_length > out_capacity) return 0;

  engine::Scratch scratch;
  uint8_t* result = scratch.take<uint8_t>(result_length);
  engine::store_u32(result, count);
  for (uint32_t k = 0; k < count; ++k) {
    uint32_t flags = 0;
    const double concentration =
        engine::invert_standard_curve(curve, load_f64(at(samples) + 4 + kSampleBytes * k), flags);
    uint8_t* record = result + 4 + kConcentrationBytes * k;
    store_f64(record, concentration);
    engine::store_u32(record + 8, flags);
    engine::store_u32(record + 12, 0);
  }
  return engine::deliver(result, result_length, out, out_capacity);
}
