// Polarity of a photographed or scanned membrane.
//
// A photo shows more than the membrane: a bench or a light box around it, vignetting towards the
// corners, slow gradients, noise and specks. Comparing the image border with its interior is fooled by
// any surround, so this rule looks at the membrane itself. On a reduced copy of the raster, the
// membrane is the dominant grey population: the largest connected region whose levels lie in the main
// histogram peak. Whatever that region encloses (its holes) lies on the membrane: the dots, and a few
// specks. The dots decide: their summed deviation from the membrane level says whether they are darker
// or lighter than it. A surround, vignetted corners and a gradient that reaches the image edge are never
// enclosed, so they cannot vote.
#include "contract.h"
#include "memory.h"
#include "record_access.h"

using engine::at;

namespace {

using fh::kDarkOnLight;
using fh::kLightOnDark;
using fh::kWeakEvidence;

// The reduced copy has at most this many pixels on its longer side: enough for dots of a few pixels,
// few enough for noise to average out.
constexpr uint32_t kReducedSide = 256;
// A hole smaller than this (in reduced pixels) is noise or a speck, not a dot.
constexpr uint32_t kMinimumHoleArea = 3;
// The winning direction must outweigh the other this many times, over at least this many holes, for
// the evidence to count as strong.
constexpr uint64_t kStrongWeightRatio = 3;
constexpr uint32_t kStrongHoleCount = 2;
// How many histogram peaks are tried as the membrane's population.
constexpr uint32_t kCandidates = 3;

struct Reduced {
  uint32_t width, height;
  uint8_t* pixels;
};

// Block means over factor × factor cells (partial cells at the right and bottom edges average the
// pixels they have), rounded to the nearest level. The rows of a band of cells are first added up column
// by column (a loop the compiler vectorises), then each cell's columns.
Reduced reduce(const uint8_t* gray, uint32_t width, uint32_t height, engine::Scratch& scratch) {
  const uint32_t longer = width > height ? width : height;
  const uint32_t factor = (longer + kReducedSide - 1) / kReducedSide;
  Reduced reduced{(width + factor - 1) / factor, (height + factor - 1) / factor, nullptr};
  reduced.pixels = scratch.take<uint8_t>(uint64_t{reduced.width} * reduced.height);
  // A column's sum over a band is at most factor × 255 < 2³², as factor ≤ 2²⁴.
  uint32_t* column_sums = scratch.take<uint32_t>(width);
  for (uint32_t cell_y = 0; cell_y < reduced.height; ++cell_y) {
    for (uint32_t x = 0; x < width; ++x) column_sums[x] = 0;
    const uint32_t y_end = (cell_y + 1) * factor < height ? (cell_y + 1) * factor : height;
    for (uint32_t y = cell_y * factor; y < y_end; ++y) {
      const uint8_t* row = gray + uint64_t{y} * width;
      for (uint32_t x = 0; x < width; ++x) column_sums[x] += row[x];
    }
    const uint64_t rows = y_end - cell_y * factor;
    for (uint32_t cx = 0; cx < reduced.width; ++cx) {
      const uint32_t x_end = (cx + 1) * factor < width ? (cx + 1) * factor : width;
      uint64_t sum = 0;
      for (uint32_t x = cx * factor; x < x_end; ++x) sum += column_sums[x];
      const uint64_t count = rows * (x_end - cx * factor);
      reduced.pixels[uint64_t{cell_y} * reduced.width + cx] = static_cast<uint8_t>((2 * sum + count) / (2 * count));
    }
  }
  return reduced;
}

// The levels of one histogram peak: the peak, widened on each side to 2.5 times its half width at half
// maximum (about three standard deviations of a normal population), and to at least 3 levels.
struct LevelBand {
  uint32_t peak, low, high;
};

// The smoothed histogram of a reduced image: two passes of the binomial kernel 1 4 6 4 1, the end bins
// repeated beyond the ends.
void smoothed_histogram(const Reduced& image, uint64_t (&histogram)[256]) {
  for (uint64_t& bin : histogram) bin = 0;
  const uint64_t pixels = uint64_t{image.width} * image.height;
  for (uint64_t i = 0; i < pixels; ++i) ++histogram[image.pixels[i]];
  constexpr uint64_t kWeights[5] = {1, 4, 6, 4, 1};
  uint64_t smoothed[256];
  for (int pass = 0; pass < 2; ++pass) {
    for (int level = 0; level < 256; ++level) {
      uint64_t sum = 0;
      for (int k = -2; k <= 2; ++k) {
        const int neighbour = level + k < 0 ? 0 : (level + k > 255 ? 255 : level + k);
        sum += kWeights[k + 2] * histogram[neighbour];
      }
      smoothed[level] = sum;
    }
    for (int level = 0; level < 256; ++level) histogram[level] = smoothed[level];
  }
}

LevelBand band_around(const uint64_t (&histogram)[256], uint32_t peak) {
  uint32_t below = peak;
  while (below > 0 && 2 * histogram[below] >= histogram[peak]) --below;
  uint32_t above = peak;
  while (above < 255 && 2 * histogram[above] >= histogram[peak]) ++above;
  const auto widened = [](uint32_t half_width) { return half_width * 5 / 2 > 3 ? half_width * 5 / 2 : 3; };
  const uint32_t down = widened(peak - below);
  const uint32_t up = widened(above - peak);
  return {peak, peak > down ? peak - down : 0, peak + up < 255 ? peak + up : 255};
}

// The candidates for the membrane's population: the highest peaks of the histogram, each outside the
// bands of those before it, as long as they reach an eighth of the highest. Returns how many.
uint32_t candidate_bands(const uint64_t (&histogram)[256], LevelBand (&bands)[kCandidates]) {
  uint32_t found = 0;
  uint64_t highest = 0;
  while (found < kCandidates) {
    uint32_t best = 256;
    for (uint32_t level = 0; level < 256; ++level) {
      const bool local_maximum = (level == 0 || histogram[level] > histogram[level - 1]) &&
                                 (level == 255 || histogram[level] >= histogram[level + 1]);
      bool taken = false;
      for (uint32_t k = 0; k < found; ++k) taken = taken || (level >= bands[k].low && level <= bands[k].high);
      if (local_maximum && !taken && (best == 256 || histogram[level] > histogram[best])) best = level;
    }
    if (best == 256 || histogram[best] == 0 || 8 * histogram[best] < highest) break;
    if (found == 0) highest = histogram[best];
    bands[found++] = band_around(histogram, best);
  }
  return found;
}

// A four-connected region relabelled by a flood fill: its area and the summed deviation of its levels
// from a reference level.
struct Region {
  uint32_t area;
  int64_t deviation;
};

// Flood fill from `seed` over pixels labelled `from`, relabelling them `to`. `stack` holds one entry per
// pixel of the image.
Region flood(const Reduced& image, uint32_t* labels, uint32_t seed, uint32_t from, uint32_t to, int64_t reference,
             uint32_t* stack) {
  Region region{0, 0};
  uint64_t top = 0;
  labels[seed] = to;
  stack[top++] = seed;
  while (top > 0) {
    const uint32_t index = stack[--top];
    ++region.area;
    region.deviation += int64_t{image.pixels[index]} - reference;
    const uint32_t x = index % image.width;
    const uint32_t y = index / image.width;
    const uint32_t neighbours[4] = {x > 0 ? index - 1 : index, x + 1 < image.width ? index + 1 : index,
                                    y > 0 ? index - image.width : index,
                                    y + 1 < image.height ? index + image.width : index};
    for (uint32_t neighbour : neighbours) {
      if (labels[neighbour] == from) {
        labels[neighbour] = to;
        stack[top++] = neighbour;
      }
    }
  }
  return region;
}


// What the holes of one candidate membrane say.
struct Evidence {
  LevelBand band;
  uint32_t holes;  // holes large enough to be dots
  uint64_t dark_weight, light_weight;
  uint32_t dark_holes, light_holes;
};

// Takes the largest connected region of the band's levels as the membrane and weighs what it encloses.
Evidence weigh_holes(const Reduced& image, const LevelBand& band, uint32_t* labels, uint32_t* stack) {
  // Labels: in the band or outside it, then the membrane, the open outside and the holes.
  constexpr uint32_t kInBand = 0, kOutOfBand = 1, kMembrane = 2, kOpen = 3, kHole = 4;
  const uint32_t count = image.width * image.height;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t level = image.pixels[i];
    labels[i] = level >= band.low && level <= band.high ? kInBand : kOutOfBand;
  }

  // The membrane: the largest connected region in the band. Each smaller one is given back to the
  // outside, which it is part of.
  const int64_t peak = band.peak;
  uint32_t membrane_seed = count;
  uint32_t membrane_area = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (labels[i] != kInBand) continue;
    const uint32_t area = flood(image, labels, i, kInBand, kMembrane, peak, stack).area;
    const bool larger = area > membrane_area;
    const uint32_t smaller_seed = larger ? membrane_seed : i;
    if (smaller_seed != count) flood(image, labels, smaller_seed, kMembrane, kOutOfBand, peak, stack);
    if (larger) {
      membrane_seed = i;
      membrane_area = area;
    }
  }

  // Everything outside the membrane that reaches the image edge is open, never a hole.
  const auto open_from = [&](uint32_t index) {
    if (labels[index] == kOutOfBand) flood(image, labels, index, kOutOfBand, kOpen, peak, stack);
  };
  for (uint32_t x = 0; x < image.width; ++x) {
    open_from(x);
    open_from((image.height - 1) * image.width + x);
  }
  for (uint32_t y = 0; y < image.height; ++y) {
    open_from(y * image.width);
    open_from(y * image.width + image.width - 1);
  }

  // Each remaining region is a hole; it votes with its summed deviation from the membrane level.
  Evidence evidence{band, 0, 0, 0, 0, 0};
  for (uint32_t i = 0; i < count; ++i) {
    if (labels[i] != kOutOfBand) continue;
    const Region hole = flood(image, labels, i, kOutOfBand, kHole, peak, stack);
    if (hole.area < kMinimumHoleArea || hole.deviation == 0) continue;
    ++evidence.holes;
    if (hole.deviation < 0) {
      evidence.dark_weight += static_cast<uint64_t>(-hole.deviation);
      ++evidence.dark_holes;
    } else {
      evidence.light_weight += static_cast<uint64_t>(hole.deviation);
      ++evidence.light_holes;
    }
  }
  return evidence;
}

}  // namespace

uint32_t fh_op_membrane_polarity(uint32_t gray, uint32_t gray_length, uint32_t width, uint32_t height) {
  const uint64_t pixels = engine::pixel_count(width, height);
  if (pixels == 0 || !engine::raster_input_valid(gray, gray_length, width, height, 1))
    return kDarkOnLight | kWeakEvidence;

  engine::Scratch scratch;
  const Reduced image = reduce(at(gray), width, height, scratch);
  uint64_t histogram[256];
  smoothed_histogram(image, histogram);
  LevelBand bands[kCandidates];
  const uint32_t candidates = candidate_bands(histogram, bands);

  // The membrane is the candidate that encloses the most dot-sized holes: a surround encloses the
  // membrane as one large hole, a population of dots encloses next to nothing.
  const uint32_t count = image.width * image.height;
  uint32_t* labels = scratch.take<uint32_t>(count);
  uint32_t* stack = scratch.take<uint32_t>(count);
  Evidence best = weigh_holes(image, bands[0], labels, stack);
  for (uint32_t k = 1; k < candidates; ++k) {
    const Evidence evidence = weigh_holes(image, bands[k], labels, stack);
    if (evidence.holes > best.holes) best = evidence;
  }

  if (best.dark_weight == best.light_weight) {
    // Nothing on the membrane says which way: a light membrane most likely carries dark dots.
    return (best.band.peak >= 128 ? kDarkOnLight : kLightOnDark) | kWeakEvidence;
  }
  const bool dark = best.dark_weight > best.light_weight;
  const uint64_t winner = dark ? best.dark_weight : best.light_weight;
  const uint64_t loser = dark ? best.light_weight : best.dark_weight;
  const uint32_t winner_holes = dark ? best.dark_holes : best.light_holes;
  const bool strong = winner >= kStrongWeightRatio * loser && winner_holes >= kStrongHoleCount;
  return (dark ? kDarkOnLight : kLightOnDark) | (strong ? 0 : kWeakEvidence);
}
