// Auto-detection on the generated corpus of photographed membranes, with the polarity from the membrane
// rule and from the border rule: dots found and false detections per threshold method.
//
// usage: corpus_detection
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine_memory.h"
#include "membrane_corpus.h"

namespace {

// Totals over the whole corpus for one threshold method under one polarity rule. wells counts only
// dots of nonzero amplitude.
struct Tally {
  int wells = 0, found = 0, false_detections = 0;
};

struct Spot {
  float x, y;
};

// Runs fh_op_d at sensitivity 1.0 and decodes its list: a count at byte 0, then 16-byte records
// with the centre x and y at bytes 4 and 8. A return of 0 bytes yields no spots.
std::vector<Spot> detect(const engine_test::MembranePhoto& photo, uint32_t polarity, uint32_t method) {
  const uint32_t kCapacity = engine_test::list_length(1024, fh::circle_record::kBytes);
  const engine_test::Block gray = engine_test::stage(photo.gray);
  const engine_test::Block out = engine_test::output_block(kCapacity);
  const uint32_t bytes = fh_op_d(gray.offset(), static_cast<uint32_t>(photo.gray.size()), photo.width, photo.height,
                                 engine_test::float_bits(1.0f), polarity, method, out.offset(), kCapacity);
  std::vector<Spot> spots;
  if (bytes == 0) return spots;
  const uint32_t count = engine_test::read_u32(out.data());
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* record = out.data() + 4 + 16 * k;
    spots.push_back({engine_test::read_f32(record + 4), engine_test::read_f32(record + 8)});
  }
  return spots;
}

// A well counts as found when a detection's centre lies on it; a detection on no well is false.
void score(const engine_test::MembranePhoto& photo, const std::vector<Spot>& spots, Tally& tally) {
  // For each dot, whether any detection's centre landed on it.
  std::vector<bool> found(photo.dots.size(), false);
  for (const Spot& spot : spots) {
    bool on_a_dot = false;
    for (size_t k = 0; k < photo.dots.size(); ++k) {
      const engine_test::CorpusDot& dot = photo.dots[k];
      // A detection inside several overlapping dots marks each of them. One on a dot of amplitude
      // 0 counts neither as a find nor as a false detection.
      if (std::hypot(spot.x - dot.x, spot.y - dot.y) <= dot.radius) {
        on_a_dot = true;
        found[k] = dot.amplitude != 0;
      }
    }
    if (!on_a_dot) ++tally.false_detections;
  }
  for (size_t k = 0; k < photo.dots.size(); ++k) {
    if (photo.dots[k].amplitude == 0) continue;
    ++tally.wells;
    tally.found += found[k];
  }
}

}  // namespace

int main() {
  const std::vector<engine_test::MembranePhoto> corpus = engine_test::membrane_corpus();
  const struct {
    const char* name;
    fh::ThresholdMethod code;
  } kMethods[] = {{"Otsu", fh::kOtsu}, {"Triangle", fh::kTriangle}, {"IsoData", fh::kIsoData}, {"Li", fh::kLi},
                  {"adaptive", fh::kAdaptive}};
  // One tally per method, indexed as kMethods.
  Tally membrane_rule[5], border_rule[5];
  int membrane_right = 0, border_right = 0;
  for (const engine_test::MembranePhoto& photo : corpus) {
    const engine_test::Block gray = engine_test::stage(photo.gray);
    const uint32_t length = static_cast<uint32_t>(photo.gray.size());
    // Clearing kWeakEvidence leaves only the polarity value, so it can compare equal to the
    // photo's known polarity and be passed to fh_op_d.
    const uint32_t membrane_polarity =
        fh_op_membrane_polarity(gray.offset(), length, photo.width, photo.height) & ~fh::kWeakEvidence;
    const uint32_t border_polarity = fh_op_p(gray.offset(), length, photo.width, photo.height);
    // Each comparison adds 1 when the rule got the polarity right, else 0.
    membrane_right += membrane_polarity == photo.polarity;
    border_right += border_polarity == photo.polarity;
    // Each photo is detected ten times: all five methods under each of the two rules.
    for (int k = 0; k < 5; ++k) {
      score(photo, detect(photo, membrane_polarity, kMethods[k].code), membrane_rule[k]);
      score(photo, detect(photo, border_polarity, kMethods[k].code), border_rule[k]);
    }
  }
  std::printf("%zu photographed membranes\n", corpus.size());
  std::printf("polarity right: membrane rule %d of %zu, border rule %d of %zu\n", membrane_right, corpus.size(),
              border_right, corpus.size());
  std::printf("%-9s | %-36s | %-36s\n", "method", "membrane rule: wells found, false", "border rule: wells found, false");
  for (int k = 0; k < 5; ++k) {
    const Tally& m = membrane_rule[k];
    const Tally& b = border_rule[k];
    // The percentage is found over wells; for example, 90 of 120 prints 75.0 %.
    std::printf("%-9s | %5d of %5d (%5.1f %%), %5d false | %5d of %5d (%5.1f %%), %5d false\n", kMethods[k].name,
                m.found, m.wells, 100.0 * m.found / m.wells, m.false_detections, b.found, b.wells,
                100.0 * b.found / b.wells, b.false_detections);
  }
  return 0;
}
