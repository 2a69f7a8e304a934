/*
 * Generates the membrane photographs deterministically. Each photograph seeds its own Draw from
 * its polarity, surround and variant, so the same photo comes out whatever else is generated.
 * photograph draws all its parameters first and renders the membrane and surround levels. It then
 * adds the dots and specks as discs and applies the gradient, vignetting and per-pixel noise
 * before rounding to bytes. membrane_corpus enumerates 2 polarities × 3 surrounds × 8 variants,
 * giving 48 photos.
 */
#include "membrane_corpus.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "contract.h"

namespace engine_test {
namespace {

using fh::kDarkOnLight;
using fh::kLightOnDark;
constexpr double kPi = 3.14159265358979323846;

// Portable draws from a fixed-seed generator.
class Draw {
 public:
  explicit Draw(uint32_t seed) : generator_(seed) {}
  // Dividing by 2^32 maps the output into [0, 1), so the result lies in [low, high).
  double uniform(double low, double high) { return low + (high - low) * (generator_() / 4294967296.0); }
  // Inclusive on both ends, taken by modulo of the raw output.
  int integer(int low, int high) { return low + static_cast<int>(generator_() % static_cast<uint32_t>(high - low + 1)); }
  bool chance(double probability) { return uniform(0, 1) < probability; }
  // Standard normal draws, two at a time by the Box-Muller transform.
  double normal() {
    if (spare_ready_) {
      spare_ready_ = false;
      return spare_;
    }
    // (g + 1) / (2^32 + 1) lies strictly between 0 and 1, so the logarithm is never taken of 0.
    const double radius = std::sqrt(-2 * std::log((generator_() + 1.0) / 4294967297.0));
    const double angle = 2 * kPi * (generator_() / 4294967296.0);
    // The sine partner is kept for the next call. Each pair of calls therefore uses two raw
    // outputs, and any other draw between them shifts later values.
    spare_ = radius * std::sin(angle);
    spare_ready_ = true;
    return radius * std::cos(angle);
  }

 private:
  std::mt19937 generator_;
  double spare_ = 0;
  bool spare_ready_ = false;
};

struct Layout {
  int rows, columns;
};
constexpr Layout kLayouts[] = {{8, 12}, {4, 6}, {6, 8}, {3, 4}};

const char* surround_name(Surround surround) {
  switch (surround) {
    case Surround::kNone: return "cropped";
    case Surround::kDarker: return "darker surround";
    case Surround::kLighter: return "lighter surround";
  }
  return "";
}

MembranePhoto photograph(uint32_t polarity, Surround surround, int variant) {
  // Seeding from all three parameters makes each photo independent of the others and of the order
  // of generation.
  Draw draw(1000u * polarity + 100u * static_cast<uint32_t>(surround) + static_cast<uint32_t>(variant) + 7u);
  MembranePhoto photo;
  photo.polarity = polarity;
  photo.surround = surround;
  photo.width = static_cast<uint32_t>(draw.integer(480, 900));
  // The height is 62–85 % of the width, truncated to whole pixels.
  photo.height = static_cast<uint32_t>(photo.width * draw.uniform(0.62, 0.85));
  const double w = photo.width, h = photo.height;

  // Dark dots sit on a light membrane. For a dark-on-light photo, the membrane is 165–215 and the
  // dots are given negative amplitudes below.
  const bool light_membrane = polarity == kDarkOnLight;
  const double membrane = light_membrane ? draw.uniform(165, 215) : draw.uniform(25, 60);
  double outside = membrane;
  // A darker surround around a light membrane (25–75) contrasts the way dark dots do. This is the
  // case the border rule misreads.
  if (surround == Surround::kDarker) outside = light_membrane ? draw.uniform(25, 75) : draw.uniform(3, 12);
  if (surround == Surround::kLighter) outside = light_membrane ? draw.uniform(232, 250) : draw.uniform(150, 220);

  // The membrane: the whole frame when cropped, otherwise a slightly turned rectangle.
  const double fraction = surround == Surround::kNone ? 1.0 : draw.uniform(0.6, 0.82);
  // With no surround, the fraction is 1, so the membrane rectangle fills the whole frame.
  const double half_w = w * fraction / 2, half_h = h * fraction / 2;
  const double centre_x = surround == Surround::kNone ? w / 2 : w / 2 + draw.uniform(-0.06, 0.06) * w;
  const double centre_y = surround == Surround::kNone ? h / 2 : h / 2 + draw.uniform(-0.06, 0.06) * h;
  // A turn of at most ±4 degrees, in radians.
  const double turn = surround == Surround::kNone ? 0 : draw.uniform(-4, 4) * kPi / 180;

  // The variant cycles through the four grids, so variants 0 and 4 share a layout.
  const Layout layout = kLayouts[variant % 4];
  // The pitch is the largest spacing at which the grid spans 85 % of the membrane in both
  // directions.
  const double pitch = std::min(2 * half_w * 0.85 / layout.columns, 2 * half_h * 0.85 / layout.rows);
  const double dot_radius = pitch * draw.uniform(0.25, 0.36);
  const double strength = draw.uniform(60, 140);
  for (int row = 0; row < layout.rows; ++row) {
    for (int column = 0; column < layout.columns; ++column) {
      // Grid positions are centred on (0, 0) and then rotated by `turn` about the membrane centre
      // below.
      const double u = (column - (layout.columns - 1) / 2.0) * pitch;
      const double v = (row - (layout.rows - 1) / 2.0) * pitch;
      // About one well in ten is empty (amplitude 0), and dot strengths vary from 15 % to 100 % of
      // `strength`.
      const double amplitude = draw.chance(0.1) ? 0.0 : strength * draw.uniform(0.15, 1.0);
      photo.dots.push_back({centre_x + u * std::cos(turn) - v * std::sin(turn),
                            centre_y + u * std::sin(turn) + v * std::cos(turn), dot_radius,
                            light_membrane ? -amplitude : amplitude});
    }
  }

  const double vignetting = draw.uniform(0, 0.35);
  const double gradient = draw.uniform(-25, 25);
  const double gradient_angle = draw.uniform(0, 2 * kPi);
  const double noise = draw.uniform(2, 9);
  struct Speck {
    double x, y, radius, offset;
  };
  // Between 10 and 60 specks of radius 1–3, each lighter or darker by 40–120 levels.
  std::vector<Speck> specks(static_cast<size_t>(draw.integer(10, 60)));
  for (Speck& speck : specks)
    speck = {draw.uniform(0, w), draw.uniform(0, h), draw.uniform(1, 3),
             (draw.chance(0.5) ? -1 : 1) * draw.uniform(40, 120)};

  // Membrane and surround, then the dots and specks on top, then the camera's vignetting and noise.
  const size_t pixels = size_t{photo.width} * photo.height;
  std::vector<double> level(pixels);
  // Recorded so that dots change only pixels on the membrane, while specks change any pixel.
  std::vector<bool> on_membrane(pixels);
  for (uint32_t y = 0; y < photo.height; ++y) {
    for (uint32_t x = 0; x < photo.width; ++x) {
      const double dx = x + 0.5 - centre_x, dy = y + 0.5 - centre_y;
      // Rotates the pixel-centre offset by −turn into the rectangle's own axes, then tests it
      // against the half extents.
      const double along = dx * std::cos(turn) + dy * std::sin(turn);
      const double across = -dx * std::sin(turn) + dy * std::cos(turn);
      const size_t i = size_t{y} * photo.width + x;
      on_membrane[i] = std::abs(along) <= half_w && std::abs(across) <= half_h;
      level[i] = on_membrane[i] ? membrane : outside;
    }
  }
  const auto add_disc = [&](double cx, double cy, double radius, auto&& offset_at) {
    // Scans the disc's bounding box, padded by one pixel and clamped to the raster. For a disc
    // wholly off the raster, the range is empty.
    const long x0 = std::max(0L, std::lround(cx - radius - 1)), x1 = std::min<long>(photo.width - 1, std::lround(cx + radius + 1));
    const long y0 = std::max(0L, std::lround(cy - radius - 1)), y1 = std::min<long>(photo.height - 1, std::lround(cy + radius + 1));
    for (long y = y0; y <= y1; ++y)
      for (long x = x0; x <= x1; ++x) {
        const double distance = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
        const size_t i = static_cast<size_t>(y) * photo.width + static_cast<size_t>(x);
        if (distance <= radius) level[i] += offset_at(distance, on_membrane[i]);
      }
  };
  for (const CorpusDot& dot : photo.dots)
    add_disc(dot.x, dot.y, dot.radius, [&](double distance, bool inside) {
      // The full amplitude holds out to 0.7 of the radius, then falls linearly to 0 at the edge.
      // For example, at distance 0.85·r the factor is 0.15 / 0.3 = 0.5.
      return inside ? dot.amplitude * std::min(1.0, (dot.radius - distance) / (0.3 * dot.radius)) : 0.0;
    });
  for (const Speck& speck : specks)
    add_disc(speck.x, speck.y, speck.radius, [&](double, bool) { return speck.offset; });

  photo.gray.resize(pixels);
  // The distance to a corner, so that r is 1 at the corners. Vignetting then scales the corners by
  // 1 − vignetting, which is at least 0.65.
  const double corner = std::hypot(w / 2, h / 2);
  for (uint32_t y = 0; y < photo.height; ++y) {
    for (uint32_t x = 0; x < photo.width; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const size_t i = size_t{y} * photo.width + x;
      double value = level[i];
      value += gradient * ((px / w - 0.5) * std::cos(gradient_angle) + (py / h - 0.5) * std::sin(gradient_angle));
      const double r = std::hypot(px - w / 2, py - h / 2) / corner;
      value *= 1 - vignetting * r * r;
      // Noise is drawn pixel by pixel in raster order, after every other draw, so the parameters
      // above do not depend on the raster size.
      value += noise * draw.normal();
      // Rounds to the nearest level and clamps to 0–255, so dots and specks near the extremes
      // saturate.
      photo.gray[i] = static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
    }
  }
  photo.name = std::string(polarity == kDarkOnLight ? "dark dots, " : "light dots, ") + surround_name(surround) +
               ", photo " + std::to_string(variant);
  return photo;
}

}  // namespace

std::vector<MembranePhoto> membrane_corpus() {
  std::vector<MembranePhoto> corpus;
  // The loop order fixes the corpus order: all dark-on-light photos first, each surround in turn,
  // then variants 0–7.
  for (uint32_t polarity : {kDarkOnLight, kLightOnDark})
    for (Surround surround : {Surround::kNone, Surround::kDarker, Surround::kLighter})
      for (int variant = 0; variant < 8; ++variant) corpus.push_back(photograph(polarity, surround, variant));
  return corpus;
}

}  // namespace engine_test
