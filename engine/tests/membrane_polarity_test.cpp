/*
 * Checks fh_op_membrane_polarity on the generated corpus and on simple rendered scenes, and
 * contrasts it with the border rule of fh_op_p. The result is a polarity code, OR'd with kWeak
 * when the evidence is thin. The corpus tests mask kWeak off, while the scene and argument tests
 * require it exactly. The corpus is generated once and shared by every test here.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine_memory.h"
#include "membrane_corpus.h"

using engine_test::MembranePhoto;
using engine_test::stage;
using engine_test::Surround;

namespace {

using fh::kDarkOnLight;
using fh::kLightOnDark;
constexpr uint32_t kWeak = fh::kWeakEvidence;

uint32_t membrane_polarity(const std::vector<uint8_t>& gray, uint32_t width, uint32_t height) {
  const engine_test::Block block = stage(gray);
  return fh_op_membrane_polarity(block.offset(), static_cast<uint32_t>(gray.size()), width, height);
}

uint32_t border_rule(const MembranePhoto& photo) {
  const engine_test::Block block = stage(photo.gray);
  return fh_op_p(block.offset(), static_cast<uint32_t>(photo.gray.size()), photo.width, photo.height);
}

// A function-local static, so the 48 photos are built on first use and reused by each test.
const std::vector<MembranePhoto>& corpus() {
  static const std::vector<MembranePhoto> photos = engine_test::membrane_corpus();
  return photos;
}

TEST(MembranePolarity, RightOnEveryPhotographedMembrane) {
  ASSERT_GE(corpus().size(), 40u);
  for (const MembranePhoto& photo : corpus()) {
    // Only the polarity is compared here; whether the answer is flagged weak is left out.
    EXPECT_EQ(membrane_polarity(photo.gray, photo.width, photo.height) & ~kWeak, photo.polarity) << photo.name;
  }
}

// The border-against-interior rule takes a surround for the membrane: a darker one around a light
// membrane, or a lighter one around a dark membrane, turns its answer round.
TEST(MembranePolarity, BorderRuleFailsWhereTheSurroundContrastsLikeTheDots) {
  int surround_cases = 0;
  for (const MembranePhoto& photo : corpus()) {
    // Dark dots on a light membrane with a darker surround, or light dots on a dark membrane with
    // a lighter surround. In both, the surround contrasts with the membrane the way the dots do.
    const bool misleading = (photo.surround == Surround::kDarker && photo.polarity == kDarkOnLight) ||
                            (photo.surround == Surround::kLighter && photo.polarity == kLightOnDark);
    if (!misleading) continue;
    ++surround_cases;
    EXPECT_NE(border_rule(photo), photo.polarity) << photo.name;
    EXPECT_EQ(membrane_polarity(photo.gray, photo.width, photo.height) & ~kWeak, photo.polarity) << photo.name;
  }
  // Two misleading combinations with eight variants each give exactly 16.
  EXPECT_GE(surround_cases, 16);
}

struct Scene {
  const char* name;
  uint32_t width, height;
  uint8_t membrane;
  uint8_t dot;
  int dots;        // dots of radius 6 in a row across the middle
  uint8_t frame;   // level of a 20-pixel frame around the membrane; equal to `membrane` for none
  uint32_t expected;
};

// The frame is 20 pixels wide. Dots of radius 6 sit 24 pixels apart from x = 40 on the middle row,
// so six dots end at x = 166, inside a 200-wide scene.
std::vector<uint8_t> render(const Scene& scene) {
  std::vector<uint8_t> gray(size_t{scene.width} * scene.height, scene.membrane);
  for (uint32_t y = 0; y < scene.height; ++y)
    for (uint32_t x = 0; x < scene.width; ++x)
      if (x < 20 || y < 20 || x >= scene.width - 20 || y >= scene.height - 20) gray[size_t{y} * scene.width + x] = scene.frame;
  for (int k = 0; k < scene.dots; ++k) {
    const int cx = 40 + 24 * k, cy = static_cast<int>(scene.height / 2);
    for (int dy = -6; dy <= 6; ++dy)
      for (int dx = -6; dx <= 6; ++dx)
        if (dx * dx + dy * dy <= 36) gray[size_t(cy + dy) * scene.width + size_t(cx + dx)] = scene.dot;
  }
  return gray;
}

TEST(MembranePolarity, ScenesAndHowSureTheAnswerIs) {
  const Scene scenes[] = {
      {"dark dots on a light membrane", 200, 100, 220, 90, 6, 220, kDarkOnLight},
      {"light dots on a dark membrane", 200, 100, 30, 180, 6, 30, kLightOnDark},
      {"dark dots, black bench around", 200, 100, 220, 90, 6, 10, kDarkOnLight},
      {"light dots, white paper around", 200, 100, 30, 180, 6, 250, kLightOnDark},
      {"one dark dot only", 200, 100, 220, 90, 1, 220, kDarkOnLight | kWeak},
      {"blank light membrane", 200, 100, 200, 200, 0, 200, kDarkOnLight | kWeak},
      {"blank dark membrane", 200, 100, 40, 40, 0, 40, kLightOnDark | kWeak},
  };
  for (const Scene& scene : scenes) {
    EXPECT_EQ(membrane_polarity(render(scene), scene.width, scene.height), scene.expected) << scene.name;
  }
}

TEST(MembranePolarity, RefusesInvalidArgumentsAndCopesWithThinRasters) {
  const std::vector<uint8_t> gray(64, 100);
  const engine_test::Block block = stage(gray);
  // A refusal answers dark-on-light flagged weak: no input, a length one short of 64, or zero
  // width.
  EXPECT_EQ(fh_op_membrane_polarity(0, 64, 8, 8), kDarkOnLight | kWeak);
  EXPECT_EQ(fh_op_membrane_polarity(block.offset(), 63, 8, 8), kDarkOnLight | kWeak);
  EXPECT_EQ(fh_op_membrane_polarity(block.offset(), 0, 0, 8), kDarkOnLight | kWeak);
  // Valid but one or two pixels thin: the uniform level-100 raster answers light-on-dark, flagged
  // weak.
  for (const auto [width, height] : {std::pair{1u, 64u}, std::pair{64u, 1u}, std::pair{2u, 32u}})
    EXPECT_EQ(fh_op_membrane_polarity(block.offset(), 64, width, height), kLightOnDark | kWeak) << width << "x" << height;

  const std::vector<uint8_t> line(100000, 230);
  // A single row of 100000 pixels at level 230 answers dark-on-light, flagged weak.
  EXPECT_EQ(membrane_polarity(line, 100000, 1), kDarkOnLight | kWeak);
}

}  // namespace
