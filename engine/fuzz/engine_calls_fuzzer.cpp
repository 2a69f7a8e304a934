// Engine call sequences under the fuzzer. Each input is a short sequence of calls on small rasters and
// records made from the input's bytes, with the argument checks' edge values (wrong lengths, offset 0,
// NaN and infinite numbers) among them. Every output block lies between two guard bands of a canary,
// and every input and every block the caller keeps between calls is compared with its copy after each
// call: an engine write outside the output block it was given aborts the run.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "contract.h"
#include "memory.h"

namespace {

constexpr uint8_t kCanary = 0xCD;
constexpr uint32_t kGuard = 64;
constexpr uint32_t kMaxSide = 80;
constexpr int kMaxCalls = 8;
constexpr uint64_t kMemoryCeiling = uint64_t{256} << 20;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "engine fault: %s\n", what);
  std::abort();
}

// A block of engine memory whose bytes are known to the caller.
struct KeptBlock {
  uint32_t offset = 0;
  std::vector<uint8_t> bytes;

  void check() const {
    if (std::memcmp(engine::at(offset), bytes.data(), bytes.size()) != 0) fail("a caller's block changed");
  }
};

KeptBlock keep(std::vector<uint8_t> bytes) {
  KeptBlock block;
  block.bytes = std::move(bytes);
  if (block.bytes.empty()) block.bytes.push_back(0);
  block.offset = fh_op_alloc(static_cast<int32_t>(block.bytes.size()));
  if (block.offset == 0) fail("allocation of a small block failed");
  std::memcpy(engine::at(block.offset), block.bytes.data(), block.bytes.size());
  return block;
}

void release(const KeptBlock& block) { fh_op_free(block.offset, static_cast<int32_t>(block.bytes.size())); }

// An output block of `capacity` bytes inside two guard bands.
struct GuardedOutput {
  KeptBlock whole;
  uint32_t capacity;

  uint32_t offset() const { return whole.offset + kGuard; }
  void check() const {
    const uint8_t* bytes = engine::at(whole.offset);
    for (uint32_t i = 0; i < kGuard; ++i) {
      if (bytes[i] != kCanary || bytes[kGuard + capacity + i] != kCanary) fail("a write outside the output block");
    }
  }
};

GuardedOutput guarded_output(uint32_t capacity) {
  return {keep(std::vector<uint8_t>(capacity + 2 * kGuard, kCanary)), capacity};
}

// `count` bytes from the input, the rest of them a repeating ramp once the input runs short.
std::vector<uint8_t> raster_bytes(FuzzedDataProvider& input, size_t count) {
  std::vector<uint8_t> bytes = input.ConsumeBytes<uint8_t>(count);
  const size_t taken = bytes.size();
  bytes.resize(count);
  for (size_t i = taken; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + (taken == 0 ? 0 : bytes[i % taken]));
  return bytes;
}

uint32_t float_bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

// A float that is usually plausible and sometimes one of the values that break naive arithmetic.
float number(FuzzedDataProvider& input, float low, float high) {
  switch (input.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: {
      const uint32_t bits = input.ConsumeIntegral<uint32_t>();
      float value;
      std::memcpy(&value, &bits, 4);
      return value;
    }
    case 1: return -input.ConsumeFloatingPointInRange<float>(0, 1e9f);
    default: return input.ConsumeFloatingPointInRange<float>(low, high);
  }
}

void append_u32(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(value >> (8 * k)));
}

void append_f32(std::vector<uint8_t>& bytes, float value) { append_u32(bytes, float_bits(value)); }

// A length that is usually right and sometimes a little off.
uint32_t length_near(FuzzedDataProvider& input, size_t right) {
  if (input.ConsumeProbability<float>() < 0.9f) return static_cast<uint32_t>(right);
  return static_cast<uint32_t>(static_cast<int64_t>(right) + input.ConsumeIntegralInRange<int>(-2, 2));
}

// An offset that is usually the block's and sometimes 0.
uint32_t offset_or_zero(FuzzedDataProvider& input, const KeptBlock& block) {
  return input.ConsumeProbability<float>() < 0.95f ? block.offset : 0;
}

double real(FuzzedDataProvider& input, double low, double high) {
  switch (input.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: {
      const uint64_t bits = input.ConsumeIntegral<uint64_t>();
      double value;
      std::memcpy(&value, &bits, 8);
      return value;
    }
    case 1: return 0.0;
    default: return input.ConsumeFloatingPointInRange<double>(low, high);
  }
}

void append_f64(std::vector<uint8_t>& bytes, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  for (int k = 0; k < 8; ++k) bytes.push_back(static_cast<uint8_t>(bits >> (8 * k)));
}

// The operations a call may make, in the order the input's byte chooses them.
enum Operation : int {
  kGrey, kPolarity, kThreshold, kOpening, kMembranePolarity, kDetect, kQuantify, kVersion, kSubtract, kBlocks,
  kQuantify16, kSubtract16, kFitCurve, kInvertCurve, kResample, kGrey16, kOperationCount
};

// Bytes per pixel of the raster an operation reads.
size_t raster_depth(int operation) {
  switch (operation) {
    case kGrey: return 4;
    case kResample:
    case kGrey16: return 8;  // four channels; 16-bit ones for the 16-bit grey conversion
    case kQuantify16:
    case kSubtract16: return 2;
    default: return 1;
  }
}

// The ROI list and settings record of a quantification, kept for the call.
void quantification_inputs(FuzzedDataProvider& input, uint32_t width, uint32_t height, std::vector<KeptBlock>& inputs) {
  std::vector<uint8_t> rois;
  const uint32_t count = input.ConsumeIntegralInRange<uint32_t>(0, 6);
  append_u32(rois, count);
  for (uint32_t k = 0; k < count; ++k) {
    append_u32(rois, input.ConsumeIntegral<uint32_t>());
    append_f32(rois, number(input, -5.0f, width + 5.0f));
    append_f32(rois, number(input, -5.0f, height + 5.0f));
    append_f32(rois, number(input, 0.0f, 40.0f));
  }
  std::vector<uint8_t> settings;
  append_u32(settings, input.ConsumeIntegralInRange<uint32_t>(0, 3));
  append_u32(settings, input.ConsumeIntegralInRange<uint32_t>(0, 3));
  append_u32(settings, input.ConsumeIntegralInRange<uint32_t>(0, 60));
  append_f32(settings, number(input, 0.0f, 100.0f));
  inputs.push_back(keep(rois));
  inputs.push_back(keep(settings));
}

// A list of standard_record: concentrations and signals, usually plausible.
std::vector<uint8_t> standards_list(FuzzedDataProvider& input) {
  std::vector<uint8_t> standards;
  const uint32_t count = input.ConsumeIntegralInRange<uint32_t>(0, 9);
  append_u32(standards, count);
  for (uint32_t k = 0; k < count; ++k) {
    append_f64(standards, real(input, 0.0, 1e4));
    append_f64(standards, real(input, -10.0, 1e6));
  }
  return standards;
}

void one_call(FuzzedDataProvider& input, std::vector<KeptBlock>& kept) {
  const uint32_t width = input.ConsumeIntegralInRange<uint32_t>(0, kMaxSide);
  const uint32_t height = input.ConsumeIntegralInRange<uint32_t>(0, kMaxSide);
  const size_t pixels = size_t{width} * height;
  const int operation = input.ConsumeIntegralInRange<int>(0, kOperationCount - 1);

  if (operation == kBlocks) {  // allocate a block to keep, or give one back
    if (!kept.empty() && input.ConsumeBool()) {
      const size_t which = input.ConsumeIntegralInRange<size_t>(0, kept.size() - 1);
      release(kept[which]);
      kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(which));
    } else if (kept.size() < 8) {
      kept.push_back(keep(raster_bytes(input, input.ConsumeIntegralInRange<size_t>(1, 4096))));
    }
    if (fh_op_alloc(-input.ConsumeIntegralInRange<int32_t>(0, 4)) != 0) fail("a block for a size of 0 or less");
    fh_op_free(0, input.ConsumeIntegral<int32_t>());
    return;
  }

  const size_t depth = raster_depth(operation);
  const KeptBlock gray = keep(raster_bytes(input, depth * pixels));
  const uint32_t gray_length = length_near(input, depth * pixels);
  std::vector<KeptBlock> inputs{gray};
  GuardedOutput out = guarded_output(operation == kVersion ? 4 : static_cast<uint32_t>(pixels * (depth == 1 ? 1 : 2)));
  // An output of another size, in place of the one made above.
  const auto output_of = [&out](uint32_t capacity) {
    out.check();
    release(out.whole);
    out = guarded_output(capacity);
  };
  uint32_t result = 0;

  switch (operation) {
    case kGrey: result = fh_op_g(offset_or_zero(input, gray), gray_length, width, height, out.offset()); break;
    case kPolarity: result = fh_op_p(offset_or_zero(input, gray), gray_length, width, height); break;
    case kThreshold:
      result = fh_op_t(offset_or_zero(input, gray), gray_length, input.ConsumeIntegralInRange<uint32_t>(0, 5));
      break;
    case kOpening: result = fh_op_m(offset_or_zero(input, gray), gray_length, width, height, out.offset()); break;
    case kMembranePolarity:
      result = fh_op_membrane_polarity(offset_or_zero(input, gray), gray_length, width, height);
      break;
    case kDetect: {
      const uint32_t capacity = input.ConsumeIntegralInRange<uint32_t>(0, 4 + 64 * 16);
      output_of(capacity);
      result = fh_op_d(offset_or_zero(input, gray), gray_length, width, height,
                       float_bits(number(input, 0.3f, 1.0f)), input.ConsumeIntegralInRange<uint32_t>(0, 2),
                       input.ConsumeIntegralInRange<uint32_t>(0, 5), out.offset(), capacity);
      break;
    }
    case kQuantify:
    case kQuantify16: {
      quantification_inputs(input, width, height, inputs);
      const KeptBlock rois = inputs[1];
      const KeptBlock settings = inputs[2];
      const uint32_t capacity = input.ConsumeIntegralInRange<uint32_t>(0, 4 + 56 * 8);
      output_of(capacity);
      const auto quantify = operation == kQuantify ? fh_op_q : fh_op_q16;
      result = quantify(offset_or_zero(input, gray), gray_length, width, height, offset_or_zero(input, rois),
                        length_near(input, rois.bytes.size()), offset_or_zero(input, settings),
                        length_near(input, settings.bytes.size()), input.ConsumeIntegralInRange<uint32_t>(0, 2),
                        out.offset(), capacity);
      if (result > capacity) fail("a quantification reported more bytes than its capacity");
      break;
    }
    case kVersion: result = fh_op_v(out.offset()); break;
    case kSubtract:
    case kSubtract16: {
      const auto subtract = operation == kSubtract ? fh_op_r : fh_op_r16;
      result = subtract(offset_or_zero(input, gray), gray_length, width, height,
                        input.ConsumeIntegralInRange<uint32_t>(0, 120), out.offset());
      break;
    }
    case kResample: {
      const uint32_t channels = input.ConsumeIntegralInRange<uint32_t>(0, 5);
      const uint32_t bytes_per_channel = input.ConsumeIntegralInRange<uint32_t>(0, 3);
      const uint32_t new_width = input.ConsumeIntegralInRange<uint32_t>(0, kMaxSide);
      const uint32_t new_height = input.ConsumeIntegralInRange<uint32_t>(0, kMaxSide);
      output_of(new_width * new_height * 8);
      // The picture's own length, for its channels, is right most of the time.
      const uint32_t picture_length =
          input.ConsumeBool() ? static_cast<uint32_t>(pixels * channels * bytes_per_channel) : gray_length;
      if (picture_length > gray.bytes.size()) break;
      result = fh_op_resample(offset_or_zero(input, gray), picture_length, width, height, channels, bytes_per_channel,
                              new_width, new_height, out.offset());
      if (result > new_width * new_height * 8) fail("fh_op_resample wrote more than its picture");
      break;
    }
    case kGrey16: {
      const uint32_t channels = input.ConsumeIntegralInRange<uint32_t>(0, 5);
      const uint32_t picture_length =
          input.ConsumeBool() ? static_cast<uint32_t>(pixels * channels * 2) : gray_length;
      if (picture_length > gray.bytes.size()) break;
      result = fh_op_g16(offset_or_zero(input, gray), picture_length, width, height, channels, out.offset());
      break;
    }
    case kFitCurve:
    case kInvertCurve: {
      const std::vector<uint8_t> standards = standards_list(input);
      inputs.push_back(keep(standards));
      const uint32_t capacity = input.ConsumeIntegralInRange<uint32_t>(0, 80 + 8 * 10);
      output_of(capacity);
      result = fh_op_fit(offset_or_zero(input, inputs.back()), length_near(input, standards.size()),
                         input.ConsumeIntegralInRange<uint32_t>(0, 3), out.offset(), capacity);
      if (result > capacity) fail("fh_op_fit reported more bytes than its capacity");
      if (operation == kFitCurve || result == 0) break;
      // The curve just written, read back as the caller would pass it.
      const KeptBlock curve = keep(std::vector<uint8_t>(engine::at(out.offset()), engine::at(out.offset()) + result));
      inputs.push_back(curve);
      std::vector<uint8_t> samples;
      const uint32_t count = input.ConsumeIntegralInRange<uint32_t>(0, 8);
      append_u32(samples, count);
      for (uint32_t k = 0; k < count; ++k) append_f64(samples, real(input, -100.0, 1e6));
      const KeptBlock sample_block = keep(samples);
      inputs.push_back(sample_block);
      const uint32_t sample_capacity = input.ConsumeIntegralInRange<uint32_t>(0, 4 + 16 * 8);
      output_of(sample_capacity);
      result = fh_op_invert(offset_or_zero(input, curve), length_near(input, curve.bytes.size()),
                            offset_or_zero(input, sample_block), length_near(input, samples.size()), out.offset(),
                            sample_capacity);
      if (result > sample_capacity) fail("fh_op_invert reported more bytes than its capacity");
      break;
    }
  }
  (void)result;

  out.check();
  for (const KeptBlock& block : inputs) block.check();
  for (const KeptBlock& block : kept) block.check();
  release(out.whole);
  for (const KeptBlock& block : inputs) release(block);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A small ceiling: a call that would need more working memory ends, as it does in the module.
  engine::reset_native_memory(kMemoryCeiling);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<KeptBlock> kept;
  for (int call = 0; call < kMaxCalls && input.remaining_bytes() > 0; ++call) {
    try {
      one_call(input, kept);
    } catch (const engine::OutOfWorkingMemory&) {
      // The operation ended for lack of working memory, which it may. Its caller's blocks are lost with
      // it, so engine memory starts afresh.
      kept.clear();
      engine::reset_native_memory(kMemoryCeiling);
    }
  }
  for (const KeptBlock& block : kept) {
    block.check();
    release(block);
  }
  return 0;
}
