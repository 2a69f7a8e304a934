/*
 * Each engine operation here follows one pattern. Its inputs are packed into byte records at the
 * offsets the fh:: constants give, copied into engine blocks, and the fh_op_ function is run on
 * their offsets. What it wrote back is then read out. CallBlocks owns every block a call takes and
 * frees them all when the call's scope ends, including when it ends by a throw. Results must
 * therefore be copied out of engine memory before the function returns.
 */
#include "engine_calls.h"

#include "contract.h"
#include "memory.h"

#include <cstring>

#include "input_error.h"

namespace cli {
namespace {

// The engine blocks of one call, released when it ends.
class CallBlocks {
 public:
  CallBlocks() = default;
  // Copying is removed so that exactly one object frees each block; a copy would free the same
  // offsets twice.
  CallBlocks(const CallBlocks&) = delete;
  CallBlocks& operator=(const CallBlocks&) = delete;
  ~CallBlocks() {
    // Each block goes back with the same length it was requested with.
    for (const Block& block : held_) fh_op_free(block.offset, block.length);
  }

  // Takes an engine block of `length` bytes and records it for release. Lengths above the largest
  // int32_t are refused first because the allocator takes a signed 32-bit length. An offset of 0
  // is taken as the allocator's failure value.
  uint32_t request(std::size_t length) {
    if (length > 0x7fffffff) throw InputError("the image is too large for the engine");
    const uint32_t offset = fh_op_alloc(static_cast<int32_t>(length));
    if (offset == 0) throw InputError("the engine's memory is exhausted");
    // The block is recorded only after a successful allocation, so the destructor never frees
    // offset 0.
    held_.push_back(Block{offset, static_cast<int32_t>(length)});
    return offset;
  }

  // Allocates a block and copies the caller's bytes into it through the pointer engine::at gives
  // for its offset; request's errors are thrown before any copy.
  uint32_t stage(const void* bytes, std::size_t length) {
    const uint32_t offset = request(length);
    std::memcpy(engine::at(offset), bytes, length);
    return offset;
  }

 private:
  // The offset and length as handed to fh_op_alloc, kept so the destructor can pass both back to
  // fh_op_free.
  struct Block {
    uint32_t offset;
    int32_t length;
  };
  std::vector<Block> held_;
};

// Fields are written and read by memcpy in host byte order, which needs no alignment; the caller
// must size the vector so offset + 4 fits.
void put_u32(std::vector<uint8_t>& bytes, std::size_t offset, uint32_t value) { std::memcpy(&bytes[offset], &value, 4); }
void put_f32(std::vector<uint8_t>& bytes, std::size_t offset, float value) { std::memcpy(&bytes[offset], &value, 4); }
uint32_t get_u32(const uint8_t* bytes) {
  uint32_t value;
  std::memcpy(&value, bytes, 4);
  return value;
}
float get_f32(const uint8_t* bytes) {
  float value;
  std::memcpy(&value, bytes, 4);
  return value;
}

// Each coordinate rounded to the nearest single-precision value, ties to even.
std::vector<uint8_t> roi_list(const std::vector<Roi>& rois) {
  // The list is a count field followed by one fixed-size circle record per ROI from kFirstRecord
  // on; for example, 3 ROIs take kFirstRecord + 3 × kBytes bytes.
  std::vector<uint8_t> bytes(fh::list::kFirstRecord + fh::circle_record::kBytes * rois.size());
  put_u32(bytes, fh::list::kCount, static_cast<uint32_t>(rois.size()));
  for (std::size_t k = 0; k < rois.size(); ++k) {
    const std::size_t record = fh::list::kFirstRecord + fh::circle_record::kBytes * k;
    put_u32(bytes, record + fh::circle_record::kId, rois[k].id);
    put_f32(bytes, record + fh::circle_record::kCx, static_cast<float>(rois[k].cx));
    put_f32(bytes, record + fh::circle_record::kCy, static_cast<float>(rois[k].cy));
    put_f32(bytes, record + fh::circle_record::kRadius, static_cast<float>(rois[k].radius));
  }
  return bytes;
}

std::vector<uint8_t> settings_record(const QuantSettings& settings) {
  std::vector<uint8_t> bytes(fh::settings_record::kBytes);
  // Any mode other than od is sent as grayscale, and any background other than rolling_ball as
  // annular.
  put_u32(bytes, fh::settings_record::kQuantMode, settings.quant_mode == QuantMode::od ? fh::kOpticalDensity : fh::kGrayscale);
  put_u32(bytes, fh::settings_record::kBackgroundMethod,
          settings.background == BackgroundMethod::rolling_ball ? fh::kRollingBall : fh::kAnnular);
  put_u32(bytes, fh::settings_record::kRollingBallRadius, settings.rolling_ball_radius);
  put_f32(bytes, fh::settings_record::kSaturationWarnPercent, static_cast<float>(settings.saturation_warn_percent));
  return bytes;
}

// Reads result records back from engine output. A written length shorter than the list header
// yields no results, while the record count comes from the header the engine wrote.
std::vector<RoiResult> decoded_results(const uint8_t* bytes, uint32_t length) {
  std::vector<RoiResult> results;
  if (length < fh::list::kFirstRecord) return results;
  const uint32_t count = get_u32(bytes + fh::list::kCount);
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* record = bytes + fh::list::kFirstRecord + fh::result_record::kBytes * k;
    namespace r = fh::result_record;
    // Fields follow RoiResult's declaration order; `standard` is true for every type code other
    // than fh::kSample, and the saturated flag is a single byte.
    results.push_back(RoiResult{
        get_u32(record + r::kId),
        get_u32(record + r::kType) != fh::kSample,
        get_f32(record + r::kMean),
        get_f32(record + r::kIntegratedDensity),
        get_f32(record + r::kBackground),
        get_f32(record + r::kCorrected),
        get_f32(record + r::kRelativePercent),
        record[r::kSaturated] != 0,
        get_f32(record + r::kSaturatedPercent),
        get_f32(record + r::kRawIntDen),
        get_f32(record + r::kCtcf),
        get_f32(record + r::kOd),
    });
  }
  return results;
}

}  // namespace

// A 16-bit picture is sent as 3 channels of 2 bytes (rgb16), an 8-bit one as 4 channels of 1 byte
// (rgba8). For example, a 100×50 16-bit picture stages 100 × 50 × 3 × 2 = 30000 bytes.
DecodedImage resampled(const DecodedImage& image, Size size) {
  const bool deep = image.depth == 16;
  const uint32_t channels = deep ? 3 : 4;
  const uint32_t bytes_per_channel = deep ? 2 : 1;
  const void* pixels = deep ? static_cast<const void*>(image.rgb16.data()) : image.rgba8.data();
  // Widening to std::size_t before multiplying keeps the byte count from overflowing 32 bits.
  const std::size_t length = std::size_t{image.width} * image.height * channels * bytes_per_channel;
  const std::size_t out_length = std::size_t{size.width} * size.height * channels * bytes_per_channel;
  // The output keeps the input's depth, and only the buffer matching that depth is filled.
  DecodedImage out{size.width, size.height, image.depth, {}, {}};
  CallBlocks blocks;
  const uint32_t input = blocks.stage(pixels, length);
  const uint32_t output = blocks.request(out_length);
  const uint32_t written = fh_op_resample(input, static_cast<uint32_t>(length), image.width, image.height, channels,
                                          bytes_per_channel, size.width, size.height, output);
  // Any byte count other than the full output is refused, so a partial picture never reaches the
  // caller.
  if (written != out_length) throw InputError("the engine could not fit the image");
  if (deep) {
    // rgb16 holds 16-bit elements, so it needs half as many elements as bytes.
    out.rgb16.resize(out_length / 2);
    std::memcpy(out.rgb16.data(), engine::at(output), out_length);
  } else {
    out.rgba8.assign(engine::at(output), engine::at(output) + out_length);
  }
  return out;
}

// Expects a 16-bit picture, 6 bytes a pixel in rgb16, and takes 2 bytes a pixel back; a 10×10
// picture stages 600 bytes and expects 200.
GreyRaster grey_raster_16(const DecodedImage& image) {
  const std::size_t pixels = std::size_t{image.width} * image.height;
  CallBlocks blocks;
  const uint32_t input = blocks.stage(image.rgb16.data(), pixels * 6);
  const uint32_t output = blocks.request(pixels * 2);
  if (fh_op_g16(input, static_cast<uint32_t>(pixels * 6), image.width, image.height, 3, output) != pixels * 2) {
    throw InputError("the engine could not convert the image to grey");
  }
  // The levels are copied out as raw bytes before the blocks are freed at return.
  return GreyRaster{image.width, image.height, 16, std::vector<uint8_t>(engine::at(output), engine::at(output) + pixels * 2)};
}

// Each standard goes as two 8-byte doubles. Capacity allows the curve header plus one residual
// slot per standard, but only the header is returned, and read_concentrations later stages that
// header.
std::optional<std::vector<uint8_t>> fitted_curve(const std::vector<CurveStandard>& standards, CurveModel model) {
  std::vector<uint8_t> list(fh::list::kFirstRecord + fh::standard_record::kBytes * standards.size());
  put_u32(list, fh::list::kCount, static_cast<uint32_t>(standards.size()));
  for (std::size_t k = 0; k < standards.size(); ++k) {
    const std::size_t record = fh::list::kFirstRecord + fh::standard_record::kBytes * k;
    std::memcpy(&list[record + fh::standard_record::kConcentration], &standards[k].concentration, 8);
    std::memcpy(&list[record + fh::standard_record::kSignal], &standards[k].signal, 8);
  }
  CallBlocks blocks;
  const uint32_t input = blocks.stage(list.data(), list.size());
  const std::size_t capacity = fh::curve_record::kHeaderBytes + fh::curve_record::kResidualBytes * standards.size();
  const uint32_t out = blocks.request(capacity);
  const uint32_t written = fh_op_fit(input, static_cast<uint32_t>(list.size()), static_cast<uint32_t>(model), out,
                                     static_cast<uint32_t>(capacity));
  // A fit counts only when at least the header was written and its status field reads kFitted; any
  // other status gives nullopt.
  if (written < fh::curve_record::kHeaderBytes || get_u32(engine::at(out) + fh::curve_record::kStatus) != fh::kFitted) {
    return std::nullopt;
  }
  return std::vector<uint8_t>(engine::at(out), engine::at(out) + fh::curve_record::kHeaderBytes);
}

// Stages the curve header and a list of sample records holding only each signal, then reads one
// concentration record per signal back.
std::vector<CurveReading> read_concentrations(const std::vector<uint8_t>& curve, const std::vector<double>& signals) {
  std::vector<uint8_t> list(fh::list::kFirstRecord + fh::sample_record::kBytes * signals.size());
  put_u32(list, fh::list::kCount, static_cast<uint32_t>(signals.size()));
  for (std::size_t k = 0; k < signals.size(); ++k) {
    std::memcpy(&list[fh::list::kFirstRecord + fh::sample_record::kBytes * k + fh::sample_record::kSignal], &signals[k], 8);
  }
  CallBlocks blocks;
  const uint32_t header = blocks.stage(curve.data(), curve.size());
  const uint32_t input = blocks.stage(list.data(), list.size());
  const std::size_t capacity = fh::list::kFirstRecord + fh::concentration_record::kBytes * signals.size();
  const uint32_t out = blocks.request(capacity);
  const uint32_t written = fh_op_invert(header, static_cast<uint32_t>(curve.size()), input, static_cast<uint32_t>(list.size()), out,
                                        static_cast<uint32_t>(capacity));
  std::vector<CurveReading> readings;
  // Any write short of the full capacity gives no readings at all, so callers must bound their
  // index by the returned size.
  if (written < capacity) return readings;
  for (std::size_t k = 0; k < signals.size(); ++k) {
    const uint8_t* record = engine::at(out) + fh::list::kFirstRecord + fh::concentration_record::kBytes * k;
    double concentration;
    std::memcpy(&concentration, record + fh::concentration_record::kConcentration, 8);
    const uint32_t flags = get_u32(record + fh::concentration_record::kFlags);
    // Both kNotInvertible and kSignalNotFinite set not_invertible.
    readings.push_back(CurveReading{concentration, (flags & fh::kBelowStandards) != 0, (flags & fh::kAboveStandards) != 0,
                                    (flags & (fh::kNotInvertible | fh::kSignalNotFinite)) != 0});
  }
  return readings;
}

// Only the raster is staged, and the verdict is the return code itself. A code at or above
// kWeakEvidence carries kWeakEvidence added to the polarity code. Any polarity other than
// kDarkOnLight reads as light on dark.
PolarityVerdict membrane_polarity(const GreyRaster& eight_bit) {
  CallBlocks blocks;
  const uint32_t gray = blocks.stage(eight_bit.levels.data(), eight_bit.levels.size());
  const uint32_t code = fh_op_membrane_polarity(gray, static_cast<uint32_t>(eight_bit.levels.size()), eight_bit.width,
                                                eight_bit.height);
  const bool weak = code >= fh::kWeakEvidence;
  const uint32_t polarity = weak ? code - fh::kWeakEvidence : code;
  return PolarityVerdict{polarity == fh::kDarkOnLight ? Polarity::dark_on_light : Polarity::light_on_dark, weak};
}

std::vector<RoiResult> quantify(const GreyRaster& raster, const std::vector<Roi>& rois, Polarity polarity,
                                const QuantSettings& settings) {
  // The try covers the whole call, so engine::OutOfWorkingMemory becomes an InputError wherever it
  // is thrown inside; other exceptions pass unchanged. The blocks are freed during unwinding,
  // before the handler runs.
  try {
    CallBlocks blocks;
    const std::vector<uint8_t> list = roi_list(rois);
    const std::vector<uint8_t> record = settings_record(settings);
    const uint32_t gray = blocks.stage(raster.levels.data(), raster.levels.size());
    const uint32_t roi_offset = blocks.stage(list.data(), list.size());
    const uint32_t settings_offset = blocks.stage(record.data(), record.size());
    // Room for at least one record is taken even when there are no ROIs.
    const std::size_t capacity = fh::list::kFirstRecord + fh::result_record::kBytes * std::max<std::size_t>(rois.size(), 1);
    const uint32_t out = blocks.request(capacity);
    // A 16-bit raster goes to fh_op_q16 and an 8-bit one to fh_op_q; both take the same arguments.
    const auto operation = raster.depth == 16 ? fh_op_q16 : fh_op_q;
    const uint32_t written = operation(gray, static_cast<uint32_t>(raster.levels.size()), raster.width, raster.height, roi_offset,
                                       static_cast<uint32_t>(list.size()), settings_offset, static_cast<uint32_t>(record.size()),
                                       polarity == Polarity::dark_on_light ? fh::kDarkOnLight : fh::kLightOnDark, out,
                                       static_cast<uint32_t>(capacity));
    // Passing `written` lets decoded_results return nothing when the engine wrote less than a list
    // header.
    return decoded_results(engine::at(out), written);
  } catch (const engine::OutOfWorkingMemory&) {
    throw InputError("the engine ran out of working memory");
  }
}

}  // namespace cli
