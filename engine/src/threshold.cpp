// The four global threshold methods and the operation exposing them.
#include "threshold.h"

#include "contract.h"
#include "logarithm.h"
#include "memory.h"

namespace engine {
namespace {

constexpr int kLevels = 256;

// Maximum between-class variance. The result is the highest level of the dark class; equal
// variances keep the lowest level, and a single occupied level gives 0.
uint32_t otsu(const Histogram& h) {
  double sum_total = 0;
  for (int v = 0; v < kLevels; ++v) sum_total += static_cast<double>(v) * static_cast<double>(h.count[v]);
  const double total = static_cast<double>(h.total);
  double best_variance = -1;
  uint32_t best_level = 0;
  double weight_below = 0;
  double sum_below = 0;
  for (int t = 0; t < kLevels; ++t) {
    weight_below += static_cast<double>(h.count[t]);
    if (weight_below == 0) continue;
    const double weight_above = total - weight_below;
    if (weight_above == 0) break;
    sum_below += static_cast<double>(t) * static_cast<double>(h.count[t]);
    const double d = sum_below / weight_below - (sum_total - sum_below) / weight_above;
    const double variance = d * (d * (weight_below * weight_above));
    if (variance > best_variance) {
      best_variance = variance;
      best_level = static_cast<uint32_t>(t);
    }
  }
  return best_level;
}

// The level farthest from the line through the histogram's peak and the end of its longer tail.
uint32_t triangle(const Histogram& h) {
  int peak = 0;
  for (int v = 1; v < kLevels; ++v) {
    if (h.count[v] > h.count[peak]) peak = v;
  }
  int first = 0;
  while (h.count[first] == 0) ++first;
  int last = 0;
  for (int v = 1; v < kLevels; ++v) {
    if (h.count[v] != 0) last = v;
  }
  const bool upper_tail_longer = peak - first < last - peak;
  const int start = upper_tail_longer ? peak : first;
  const int end = upper_tail_longer ? last : peak;
  if (start == end) return static_cast<uint32_t>(peak);

  const double dx = static_cast<double>(end - start);
  const double h0 = static_cast<double>(h.count[start]);
  const double dy = static_cast<double>(h.count[end]) - h0;
  const double length = __builtin_sqrt(dx * dx + dy * dy);
  double best_distance = -1;
  int best_level = start;
  for (int i = start; i <= end; ++i) {
    const double offset = (h0 - static_cast<double>(h.count[i])) * dx - dy * static_cast<double>(start - i);
    const double distance = __builtin_fabs(offset) / length;
    if (distance > best_distance) {
      best_distance = distance;
      best_level = i;
    }
  }
  return static_cast<uint32_t>(best_level);
}

// Iterative intermeans in integers: the midpoint of the means below and at-or-above the level.
uint32_t isodata(const Histogram& h) {
  constexpr int kMaximumPasses = 256;
  uint64_t level = 128;
  for (int pass = 0; pass < kMaximumPasses; ++pass) {
    uint64_t count_below = 0, sum_below = 0, count_above = 0, sum_above = 0;
    for (uint64_t v = 0; v < kLevels; ++v) {
      if (v < level) {
        count_below += h.count[v];
        sum_below += v * h.count[v];
      } else {
        count_above += h.count[v];
        sum_above += v * h.count[v];
      }
    }
    const uint64_t mean_below = count_below == 0 ? 0 : sum_below / count_below;
    const uint64_t mean_above = count_above == 0 ? 255 : sum_above / count_above;
    const uint64_t next = (mean_below + mean_above) / 2;
    if (next == level) break;
    level = next;
  }
  return static_cast<uint32_t>(level);
}

// Truncates a level toward zero within 0 … 255; not a number gives 0.
uint32_t whole_level(double t) {
  if (!(t > 0)) return 0;
  if (t >= 255) return 255;
  return static_cast<uint32_t>(t);
}

// Iterative minimum cross entropy over the levels 1 … 255 (level 0 belongs to neither class).
uint32_t li(const Histogram& h) {
  constexpr int kMaximumPasses = 1000;
  uint64_t sum = 0;
  for (uint64_t v = 0; v < kLevels; ++v) sum += v * h.count[v];
  double t = static_cast<double>(sum) / static_cast<double>(h.total);
  for (int pass = 0; pass < kMaximumPasses; ++pass) {
    double count_below = 0, sum_below = 0, count_above = 0, sum_above = 0;
    for (int i = 1; i < kLevels; ++i) {
      if (h.count[i] == 0) continue;
      const double count = static_cast<double>(h.count[i]);
      const double weighted = static_cast<double>(i) * count;
      if (t > static_cast<double>(i)) {
        count_below += count;
        sum_below += weighted;
      } else {
        count_above += count;
        sum_above += weighted;
      }
    }
    const double mean_below = count_below > 0 ? sum_below / count_below : 0;
    if (mean_below == 0) break;
    const double mean_above = count_above > 0 ? sum_above / count_above : 0;
    if (mean_above == 0) break;
    const double next = (mean_above - mean_below) / (natural_log(mean_above) - natural_log(mean_below));
    const bool settled = __builtin_fabs(next - t) < 0.5;
    t = next;
    if (settled) break;
  }
  return whole_level(t);
}

}  // namespace

namespace {

constexpr uint32_t kPairs = kLevels * kLevels;
constexpr uint64_t kBlockBytes = 64;

// Adds one to the counter of every pair of adjacent bytes in `blocks` blocks of 64 bytes, a pair read as
// one 16-bit number, so that one counter update takes two bytes. One 16-bit load per pair, rather than
// shifts and masks on wider words, keeps the update to a load and an increment natively and to the
// fewest instructions in the module.
void count_pairs(uint32_t* pairs, const uint8_t* bytes, uint64_t blocks) {
  for (const uint8_t* end = bytes + blocks * kBlockBytes; bytes != end; bytes += kBlockBytes) {
#pragma GCC unroll 32
    for (uint64_t at = 0; at < kBlockBytes; at += 2) {
      uint16_t pair;
      __builtin_memcpy(&pair, bytes + at, sizeof pair);
      ++pairs[pair];
    }
  }
}

}  // namespace

Histogram histogram_of(Scratch& scratch, const uint8_t* bytes, uint64_t length) {
  Histogram histogram;
  for (int v = 0; v < kLevels; ++v) histogram.count[v] = 0;
  histogram.total = length;
  uint64_t i = 0;
  // Long sequences are counted by pairs of adjacent bytes; the pair counts are then added up by their
  // first and by their second byte. Below a megabyte, clearing the pair counters would cost more than it
  // saves.
  if (length >= 16 * kPairs) {
    uint32_t* pairs = scratch.take<uint32_t>(kPairs);
    __builtin_memset(pairs, 0, kPairs * sizeof(uint32_t));
    const uint64_t blocks = length / kBlockBytes;
    count_pairs(pairs, bytes, blocks);
    i = blocks * kBlockBytes;
    for (int second = 0; second < kLevels; ++second) {
      const uint32_t* row = pairs + second * kLevels;
      uint32_t as_second = 0;
      for (int first = 0; first < kLevels; ++first) {
        histogram.count[first] += row[first];
        as_second += row[first];
      }
      histogram.count[second] += as_second;
    }
  }
  for (; i < length; ++i) ++histogram.count[bytes[i]];
  return histogram;
}

uint32_t threshold_level(fh::ThresholdMethod method, const Histogram& histogram) {
  switch (method) {
    case fh::kTriangle:
      return triangle(histogram);
    case fh::kIsoData:
      return isodata(histogram);
    case fh::kLi:
      return li(histogram);
    default:
      break;
  }
  return otsu(histogram);
}

}  // namespace engine

uint32_t fh_op_t(uint32_t gray, uint32_t gray_length, uint32_t method) {
  constexpr uint32_t kNoLevel = 128;
  if (gray_length == 0 || method > fh::kLi ||
      !engine::block_in_memory(gray, gray_length)) {
    return kNoLevel;
  }
  engine::Scratch scratch;
  const engine::Histogram histogram = engine::histogram_of(scratch, engine::at(gray), gray_length);
  return engine::threshold_level(static_cast<fh::ThresholdMethod>(method), histogram);
}
