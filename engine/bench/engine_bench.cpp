// Native benchmarks of the engine operations on 4096 × 4096 workloads and on a standard curve (median of
// repetitions).
//   engine_bench                          runs the benchmarks
//   engine_bench --write-workloads=DIR    writes the workload inputs for the module's benchmark
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "engine_memory.h"
#include "workloads.h"

namespace {

using engine_bench::kSide;
using engine_test::Block;
using engine_test::stage;

// 4096² = 16,777,216 pixels. The single-column detect workload reuses this count as its height.
constexpr uint32_t kPixels = kSide * kSide;

void Gray(benchmark::State& state) {
  // Staging happens before the timed loop, so only the engine call is measured. Every benchmark
  // here follows this pattern.
  Block rgba = stage(engine_bench::blot_rgba());
  Block out(kPixels);
  // The RGBA input is 4 bytes per pixel and the output holds 1 byte per pixel. DoNotOptimize keeps
  // the result live so the call is not dropped.
  for (auto _ : state) benchmark::DoNotOptimize(fh_op_g(rgba.offset(), 4 * kPixels, kSide, kSide, out.offset()));
}

// Width and height are separate from the length, so the same 16,777,216 pixels can be described as
// 4096 × 4096 or as a single column.
void Detect(benchmark::State& state, uint32_t method, uint32_t width, uint32_t height) {
  Block gray = stage(engine_bench::blot_gray());
  constexpr uint32_t kCapacity = engine_test::list_length(1024, fh::circle_record::kBytes);
  Block out(kCapacity);
  uint32_t sensitivity;
  const float value = 0.65f;
  // The engine takes the sensitivity as a float's bit pattern, so 0.65f is copied bit for bit into
  // a uint32_t.
  std::memcpy(&sensitivity, &value, 4);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        fh_op_d(gray.offset(), kPixels, width, height, sensitivity, fh::kDarkOnLight, method, out.offset(), kCapacity));
  }
}

void Threshold(benchmark::State& state, uint32_t method) {
  Block gray = stage(engine_bench::blot_gray());
  // Threshold selection takes only the pixel length, not the raster's shape.
  for (auto _ : state) benchmark::DoNotOptimize(fh_op_t(gray.offset(), kPixels, method));
}

using QuantifyOperation = decltype(&fh_op_q);
using BackgroundOperation = decltype(&fh_op_r);

// Takes the 8-bit or 16-bit entry point with its matching raster, so one body serves both fh_op_q
// and fh_op_q16. The settings record chooses annular or rolling-ball background. The output has
// room for one result record per ROI.
void Quantify(benchmark::State& state, QuantifyOperation operation, const engine_bench::Bytes& raster,
              uint32_t roi_count, const engine_bench::Bytes& settings_record) {
  Block gray = stage(raster);
  Block rois = stage(engine_bench::roi_records(roi_count));
  Block settings = stage(settings_record);
  const uint32_t capacity = engine_test::list_length(roi_count, fh::result_record::kBytes);
  Block out(capacity);
  for (auto _ : state) {
    benchmark::DoNotOptimize(operation(gray.offset(), gray.size(), kSide, kSide, rois.offset(), rois.size(),
                                       settings.offset(), settings.size(), fh::kDarkOnLight, out.offset(),
                                       capacity));
  }
}

void Background(benchmark::State& state, BackgroundOperation operation, const engine_bench::Bytes& raster) {
  Block gray = stage(raster);
  Block out(gray.size());
  // Subtraction with radius 60, into an output the same size as the input raster.
  for (auto _ : state) benchmark::DoNotOptimize(operation(gray.offset(), gray.size(), kSide, kSide, 60, out.offset()));
}

// The model code passed to fh_op_fit, which the registered names call 4pl.
constexpr uint32_t kLogistic = 2;

void FitLogistic(benchmark::State& state) {
  Block standards = stage(engine_bench::curve_standards());
  // The same capacity as Invert's curve block.
  const uint32_t capacity = 80 + 8 * 8;
  Block out(capacity);
  for (auto _ : state) {
    benchmark::DoNotOptimize(fh_op_fit(standards.offset(), standards.size(), kLogistic, out.offset(), capacity));
  }
}

void Invert(benchmark::State& state) {
  Block standards = stage(engine_bench::curve_standards());
  Block curve(80 + 8 * 8);
  // Inversion needs a fitted curve. If the fit does not fill the block exactly, the benchmark
  // reports an error instead of timing inversions of an unfitted curve.
  if (fh_op_fit(standards.offset(), standards.size(), kLogistic, curve.offset(), curve.size()) != curve.size()) {
    state.SkipWithError("the standards were not fitted");
    return;
  }
  Block samples = stage(engine_bench::curve_samples(1024));
  // A 4-byte count plus 16 bytes per sample, for 1024 samples.
  const uint32_t capacity = 4 + 16 * 1024;
  Block out(capacity);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        fh_op_invert(curve.offset(), curve.size(), samples.offset(), samples.size(), out.offset(), capacity));
  }
}

void configure(benchmark::internal::Benchmark* benchmark) {
  // Milliseconds, five repetitions, and only the aggregates (which include the median) reported.
  benchmark->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dump_flag = "--write-workloads=";
  // Only a single argument starting with the prefix dumps the workloads. The rest of that argument
  // is the directory. Any failed write exits with 1 before anything is registered.
  if (argc == 2 && std::strncmp(argv[1], dump_flag.c_str(), dump_flag.size()) == 0) {
    return engine_bench::write_workloads(argv[1] + dump_flag.size()) ? 0 : 1;
  }
  configure(benchmark::RegisterBenchmark("fh_op_g gray 4096x4096", Gray));
  configure(benchmark::RegisterBenchmark("fh_op_d otsu 4096x4096", Detect, fh::kOtsu, kSide, kSide));
  configure(benchmark::RegisterBenchmark("fh_op_d adaptive 4096x4096", Detect, fh::kAdaptive, kSide, kSide));
  configure(benchmark::RegisterBenchmark("fh_op_t otsu 4096x4096", Threshold, fh::kOtsu));
  configure(benchmark::RegisterBenchmark("fh_op_t triangle 4096x4096", Threshold, fh::kTriangle));
  configure(benchmark::RegisterBenchmark("fh_op_t isodata 4096x4096", Threshold, fh::kIsoData));
  configure(benchmark::RegisterBenchmark("fh_op_t li 4096x4096", Threshold, fh::kLi));
  // The same pixels as one column: the cost follows the pixel count, not the shape.
  configure(benchmark::RegisterBenchmark("fh_op_d adaptive 1x16777216", Detect, fh::kAdaptive, 1, kPixels));
  // These references are to cached rasters; the first call builds the blot here, before any
  // timing.
  const engine_bench::Bytes& gray = engine_bench::blot_gray();
  const engine_bench::Bytes& gray16 = engine_bench::blot_gray16();
  // The settings records are built once and handed to the registrations that use them.
  const engine_bench::Bytes annular = engine_bench::annular_settings();
  const engine_bench::Bytes rolling_ball = engine_bench::rolling_ball_settings(60);
  configure(benchmark::RegisterBenchmark("fh_op_q annular 96 rois", Quantify, fh_op_q, gray, 96, annular));
  configure(benchmark::RegisterBenchmark("fh_op_q annular 1024 rois", Quantify, fh_op_q, gray, 1024, annular));
  configure(benchmark::RegisterBenchmark("fh_op_r rolling ball r60 4096x4096", Background, fh_op_r, gray));
  // Repeated calls on the same raster use the remembered background image.
  configure(benchmark::RegisterBenchmark("fh_op_q rolling ball r60 96 rois, remembered", Quantify, fh_op_q, gray,
                                         96, rolling_ball));
  configure(benchmark::RegisterBenchmark("fh_op_q16 annular 96 rois", Quantify, fh_op_q16, gray16, 96, annular));
  configure(
      benchmark::RegisterBenchmark("fh_op_q16 annular 1024 rois", Quantify, fh_op_q16, gray16, 1024, annular));
  configure(benchmark::RegisterBenchmark("fh_op_r16 rolling ball r60 4096x4096", Background, fh_op_r16, gray16));
  configure(benchmark::RegisterBenchmark("fh_op_q16 rolling ball r60 96 rois, remembered", Quantify, fh_op_q16,
                                         gray16, 96, rolling_ball));
  configure(benchmark::RegisterBenchmark("fh_op_fit 4pl 8 standards", FitLogistic));
  configure(benchmark::RegisterBenchmark("fh_op_invert 4pl 1024 samples", Invert));
  // Parses the library's own command-line flags, such as a benchmark filter, and then runs the
  // registered benchmarks that match.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
