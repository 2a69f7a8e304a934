// The standard-curve operations: decoding the standards and sample records, and writing the curve and
// concentration records (layouts in contract.h).
#include "contract.h"
#include "curve_fit.h"
#include "memory.h"
#include "record_access.h"

using engine::at;

namespace {

namespace standard = fh::standard_record;
namespace curve_layout = fh::curve_record;
namespace sample = fh::sample_record;
namespace concentration = fh::concentration_record;

using engine::load_f64;
using engine::store_f64;

// A list record: a count at offset 0, then `count` items of `item_bytes`; true when given, inside memory
// and exactly that long.
bool list_valid(uint32_t offset, uint32_t length, uint64_t item_bytes, uint32_t& count) {
  // Checking for at least 4 bytes before reading the count keeps the count field itself inside the
  // block that block_in_memory has just confirmed.
  if (length < 4 || !engine::block_in_memory(offset, length)) return false;
  count = engine::load_u32(at(offset) + fh::list::kCount);
  // The product is formed in 64 bits, so a huge count cannot wrap round to match a short length.
  // The record must be exactly header plus items: a trailing byte or a short item makes the list
  // invalid.
  return uint64_t{length} == fh::list::kFirstRecord + item_bytes * count;
}

// `count` is the number of standards as decoded from the list, written beside the curve so that
// the residuals that follow the header can be counted.
void store_curve(uint8_t* record, const engine::StandardCurve& curve, uint32_t count) {
  engine::store_u32(record + curve_layout::kStatus, static_cast<uint32_t>(curve.status));
  engine::store_u32(record + curve_layout::kModel, static_cast<uint32_t>(curve.model));
  engine::store_u32(record + curve_layout::kCount, count);
  engine::store_u32(record + curve_layout::kIterations, curve.iterations);
  for (uint32_t p = 0; p < curve_layout::kParameterCount; ++p)
    store_f64(record + curve_layout::kParameters + 8 * p, curve.parameters[p]);
  store_f64(record + curve_layout::kRSquared, curve.r_squared);
  store_f64(record + curve_layout::kLowestSignal, curve.lowest_signal);
  store_f64(record + curve_layout::kHighestSignal, curve.highest_signal);
  store_f64(record + curve_layout::kResidualSumOfSquares, curve.residual_sum_of_squares);
}

// This reads back the fixed header that store_curve writes. The residuals are not read, so a
// record only needs to be kHeaderBytes long to be loaded.
engine::StandardCurve load_curve(const uint8_t* record) {
  // The parameter array starts zeroed inside the aggregate, because the fields after it follow in
  // declaration order; the loop below then overwrites it from the record.
  engine::StandardCurve curve{static_cast<fh::FitStatus>(engine::load_u32(record + curve_layout::kStatus)),
                              static_cast<fh::CurveModel>(engine::load_u32(record + curve_layout::kModel)),
                              engine::load_u32(record + curve_layout::kIterations),
                              {},
                              load_f64(record + curve_layout::kRSquared),
                              load_f64(record + curve_layout::kLowestSignal),
                              load_f64(record + curve_layout::kHighestSignal),
                              load_f64(record + curve_layout::kResidualSumOfSquares)};
  for (uint32_t p = 0; p < curve_layout::kParameterCount; ++p)
    curve.parameters[p] = load_f64(record + curve_layout::kParameters + 8 * p);
  return curve;
}

}  // namespace

uint32_t fh_op_fit(uint32_t standards, uint32_t standards_length, uint32_t model, uint32_t out,
                   uint32_t out_capacity) {
  uint32_t count = 0;
  // The model code is range-checked here, before the cast to CurveModel further down.
  if (standards == 0 || out == 0 || model >= fh::kCurveModelCount) return 0;
  if (!list_valid(standards, standards_length, standard::kBytes, count)) return 0;
  if (!engine::block_in_memory(out, out_capacity)) return 0;
  // In 64 bits: for example, with count = 3 the result is kHeaderBytes + 3 · kResidualBytes, and
  // no count can overflow it.
  const uint64_t result_length = curve_layout::kHeaderBytes + uint64_t{curve_layout::kResidualBytes} * count;
  if (result_length > out_capacity) return 0;

  engine::Scratch scratch;
  double* concentrations = scratch.take<double>(count);
  double* signals = scratch.take<double>(count);
  double* residuals = scratch.take<double>(count);
  // Each standard record is found at kFirstRecord + k · kBytes, an offset that list_valid has
  // already bounded.
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* record = at(standards) + fh::list::kFirstRecord + standard::kBytes * k;
    concentrations[k] = load_f64(record + standard::kConcentration);
    signals[k] = load_f64(record + standard::kSignal);
  }
  // A failed fit still yields a full record: the status, model and iterations are set, and all
  // reals and residuals are NaN. The caller therefore always receives a record once the inputs
  // pass the checks.
  const engine::StandardCurve curve = engine::fit_standard_curve(
      scratch, static_cast<engine::CurveModel>(model), concentrations, signals, count, residuals);

  uint8_t* result = scratch.take<uint8_t>(result_length);
  store_curve(result, curve, count);
  for (uint32_t k = 0; k < count; ++k)
    store_f64(result + curve_layout::kHeaderBytes + curve_layout::kResidualBytes * k, residuals[k]);
  return engine::deliver(result, result_length, out, out_capacity);
}

uint32_t fh_op_invert(uint32_t curve_record, uint32_t curve_length, uint32_t samples, uint32_t samples_length,
                      uint32_t out, uint32_t out_capacity) {
  uint32_t count = 0;
  if (curve_record == 0 || samples == 0 || out == 0) return 0;
  // The header length is checked before load_curve reads any field from the record.
  if (curve_length < curve_layout::kHeaderBytes || !engine::block_in_memory(curve_record, curve_length)) return 0;
  const engine::StandardCurve curve = load_curve(at(curve_record));
  // A curve is inverted only if its stored status is kFitted and its model code is known. Any
  // other record, including one from a failed fit, makes the operation return 0.
  if (curve.status != fh::kFitted || static_cast<uint32_t>(curve.model) >= fh::kCurveModelCount) {
    return 0;
  }
  if (!list_valid(samples, samples_length, sample::kBytes, count)) return 0;
  if (!engine::block_in_memory(out, out_capacity)) return 0;
  const uint64_t result_length = fh::list::kFirstRecord + uint64_t{concentration::kBytes} * count;
  if (result_length > out_capacity) return 0;

  engine::Scratch scratch;
  uint8_t* result = scratch.take<uint8_t>(result_length);
  engine::store_u32(result + fh::list::kCount, count);
  for (uint32_t k = 0; k < count; ++k) {
    // invert_standard_curve overwrites `flags` on every path, setting the below, above, not-finite
    // or not-invertible bits.
    uint32_t flags = 0;
    const double concentration =
        engine::invert_standard_curve(curve, load_f64(at(samples) + fh::list::kFirstRecord + sample::kBytes * k + sample::kSignal), flags);
    uint8_t* record = result + fh::list::kFirstRecord + concentration::kBytes * k;
    store_f64(record + concentration::kConcentration, concentration);
    engine::store_u32(record + concentration::kFlags, flags);
    // The reserved word is set to 0 explicitly, so that every byte of the delivered record is
    // defined.
    engine::store_u32(record + concentration::kReserved, 0);
  }
  return engine::deliver(result, result_length, out, out_capacity);
}
