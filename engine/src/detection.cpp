// Spot detection, `fh_op_d`: the pipeline of smoothing, binarisation, opening, labelling and measurement,
// then the filters on area and circularity and the emission of one record per accepted spot.
#include "binarisation.h"
#include "contract.h"
#include "labelling.h"
#include "memory.h"
#include "morphology.h"
#include "record_access.h"
#include "smoothing.h"
#include "threshold.h"

namespace engine {
namespace {

// The filters a component must pass to be a spot.
struct Limits {
  uint32_t minimum_area;
  float minimum_circularity;
  uint64_t maximum_area;  // a quarter of the pixels
};
constexpr uint32_t kGlobalMinimumArea = 50;
constexpr float kGlobalMinimumCircularity = 0.7f;
constexpr uint32_t kAdaptiveMinimumArea = 30;
constexpr float kAdaptiveMinimumCircularity = 0.55f;

// Writes the record of an accepted component at `record`; false when the component is rejected.
bool describe(const RunSet& component, const Limits& limits, uint32_t id, uint8_t* record) {
  constexpr float kFourPi = 12.566370964050293f;
  constexpr float kPi = 3.1415927410125732f;
  if (component.area < limits.minimum_area || component.area > limits.maximum_area || component.boundary == 0) {
    return false;
  }
  const float area = static_cast<float>(component.area);
  const float boundary = static_cast<float>(component.boundary);
  const float circularity = (area * kFourPi) / (boundary * boundary);
  if (circularity < limits.minimum_circularity) return false;
  const double pixels = static_cast<double>(component.area);
  namespace layout = fh::circle_record;
  store_u32(record + layout::kId, id);
  store_f32(record + layout::kCx, static_cast<float>(static_cast<double>(component.column_sum) / pixels));
  store_f32(record + layout::kCy, static_cast<float>(static_cast<double>(component.row_sum) / pixels));
  store_f32(record + layout::kRadius, __builtin_sqrtf(area / kPi));
  return true;
}

uint64_t record_at(uint64_t index) { return fh::list::kFirstRecord + uint64_t{fh::circle_record::kBytes} * index; }

// Assembles the result (count, then one record per accepted component in root order) in `result`, a block
// of the operation's `scratch`, and delivers it.
uint32_t emit(const RunSet* sets, uint64_t runs, const Limits& limits, Scratch& scratch, uint8_t* result,
              uint32_t out, uint32_t capacity) {
  uint32_t count = 0;
  for (uint64_t run = 0; run < runs; ++run) {
    if (sets[run].parent != run) continue;
    if (describe(sets[run], limits, count + 1, result + record_at(count))) ++count;
  }
  store_u32(result + fh::list::kCount, count);
  return deliver_from_scratch(scratch, result, record_at(count), out, capacity);
}

}  // namespace
}  // namespace engine

uint32_t fh_op_d(uint32_t gray, uint32_t gray_length, uint32_t width, uint32_t height, uint32_t sensitivity_bits,
                 uint32_t polarity, uint32_t method, uint32_t out, uint32_t out_capacity) {
  if (!engine::raster_input_valid(gray, gray_length, width, height, 1) ||
      !engine::block_in_memory(out, out_capacity)) {
    return 0;
  }
  const uint64_t pixels = engine::pixel_count(width, height);
  const bool dark_spots = polarity == fh::kDarkOnLight;
  const bool adaptive = method == fh::kAdaptive;
  const float sensitivity = engine::f32_from_bits(sensitivity_bits);
  engine::Scratch scratch;
  // The opening leaves nothing of a raster narrower or lower than 3 pixels: there is no spot to find.
  if (width < 3 || height < 3) {
    uint8_t empty[fh::list::kFirstRecord];
    engine::store_u32(empty + fh::list::kCount, 0);
    return engine::deliver(empty, sizeof empty, out, out_capacity);
  }

  // The mask, and after it the opened mask, in place.
  uint8_t* mask = scratch.take<uint8_t>(pixels);
  uint8_t* smoothed = scratch.take<uint8_t>(pixels);
  engine::smooth(engine::at(gray), scratch.take<uint8_t>(engine::smoothing_room(width)), smoothed, width, height);
  if (adaptive) {
    engine::binarise_adaptive(smoothed, mask, scratch, width, height, engine::adaptive_offset(sensitivity),
                              engine::adaptive_half_width(width, height), dark_spots);
  } else {
    const engine::Histogram histogram = engine::histogram_of(scratch, smoothed, pixels);
    // Triangle, IsoData and Li by their codes; every other code is Otsu.
    const uint32_t level = engine::threshold_level(static_cast<fh::ThresholdMethod>(method), histogram);
    const uint32_t cut = engine::global_cut(level, sensitivity, dark_spots);
    // Dark: below the cut. Light: above it, that is at least one level higher.
    engine::binarise_global(smoothed, mask, pixels, dark_spots ? cut : cut + 1, dark_spots);
  }
  uint8_t* opened = mask;
  engine::open_mask(mask, opened, scratch.take<uint8_t>(engine::opening_room(width)), width, height);

  const uint64_t runs = engine::count_runs(opened, width, height);
  const uint64_t row_capacity = uint64_t{width} / 2 + 1;
  engine::RowRuns previous{scratch.take<uint32_t>(row_capacity), scratch.take<uint32_t>(row_capacity), 0, 0};
  engine::RowRuns current{scratch.take<uint32_t>(row_capacity), scratch.take<uint32_t>(row_capacity), 0, 0};
  engine::RunSet* sets = scratch.take<engine::RunSet>(runs);
  engine::label_runs(opened, width, height, sets, previous, current);

  const engine::Limits limits =
      adaptive ? engine::Limits{engine::kAdaptiveMinimumArea, engine::kAdaptiveMinimumCircularity, pixels / 4}
               : engine::Limits{engine::kGlobalMinimumArea, engine::kGlobalMinimumCircularity, pixels / 4};
  // Every accepted component is a set of runs and holds at least the minimum area.
  const uint64_t most_spots = runs < pixels / limits.minimum_area ? runs : pixels / limits.minimum_area;
  uint8_t* result = scratch.take<uint8_t>(engine::record_at(most_spots));
  return engine::emit(sets, runs, limits, scratch, result, out, out_capacity);
}
