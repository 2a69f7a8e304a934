// Generated photographs of membranes: dots in a grid on a membrane that may lie on a darker or lighter
// surround, with vignetting, a slow gradient, noise and specks, in both polarities.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace engine_test {

enum class Surround { kNone, kDarker, kLighter };

struct CorpusDot {
  double x, y, radius;
  double amplitude;  // level difference from the membrane at the dot's centre; 0 for an empty well
};

struct MembranePhoto {
  std::string name;
  uint32_t polarity;  // engine polarity code of the dots
  Surround surround;
  uint32_t width, height;
  std::vector<uint8_t> gray;
  std::vector<CorpusDot> dots;
};

// The corpus: every combination of polarity and surround, eight photos each, from fixed seeds.
std::vector<MembranePhoto> membrane_corpus();

}  // namespace engine_test
