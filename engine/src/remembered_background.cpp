// The one remembered rolling-ball background image, and the memory reclaimer that gives its room back.
#include "remembered_background.h"

#include "record_access.h"
#include "rolling_ball.h"

namespace engine {
namespace {

bool same_bytes(const uint8_t* a, const uint8_t* b, uint64_t length) {
  uint64_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t x, y;
    __builtin_memcpy(&x, a + i, 8);
    __builtin_memcpy(&y, b + i, 8);
    if (x != y) return false;
  }
  for (; i < length; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The one remembered background image. Its blocks are recorded before the image is computed, so that a
// call that ends while computing leaves nothing behind that the next call does not release.
struct RememberedBackground {
  uint64_t generation = 0;
  uint32_t image = 0;  // width × height floats
  uint32_t gray = 0;   // the grey raster it was computed from
  uint64_t pixels = 0;
  uint32_t width = 0, height = 0, radius = 0;
  bool invert = false;
  bool complete = false;
};
RememberedBackground remembered;

void forget_background() {
  if (remembered.generation == memory_generation()) {
    release(remembered.image, remembered.pixels * sizeof(float));
    release(remembered.gray, remembered.pixels);
  }
  remembered = RememberedBackground{};
}

// The reclaimer of engine memory: a finished image gives its room back; one being computed stays.
void yield_remembered_background() {
  if (remembered.complete) forget_background();
}

bool remembered_matches(const uint8_t* gray, uint32_t width, uint32_t height, uint32_t radius, bool invert) {
  return remembered.complete && remembered.generation == memory_generation() && remembered.width == width &&
         remembered.height == height && remembered.radius == radius && remembered.invert == invert &&
         same_bytes(at(remembered.gray), gray, remembered.pixels);
}

}  // namespace

const float* remembered_rolling_ball_background(Scratch& scratch, const uint8_t* gray, uint32_t width,
                                                uint32_t height, uint32_t radius, bool invert) {
  const uint64_t pixels = pixel_count(width, height);
  if (pixels == 0) return nullptr;
  if (remembered_matches(gray, width, height, radius, invert)) {
    return reinterpret_cast<const float*>(at(remembered.image));
  }
  forget_background();
  remembered = RememberedBackground{memory_generation(), allocate(pixels * sizeof(float)), allocate(pixels),
                                    pixels, width, height, radius, invert, false};
  if (remembered.image == 0 || remembered.gray == 0) {
    forget_background();
    return rolling_ball_background(scratch, gray, width, height, radius, invert);
  }
  float* image = reinterpret_cast<float*>(at(remembered.image));
  compute_rolling_ball_background(scratch, gray, width, height, radius, invert, image);
  __builtin_memcpy(at(remembered.gray), gray, pixels);
  remembered.complete = true;
  set_reclaimer(&yield_remembered_background);
  return image;
}

}  // namespace engine
