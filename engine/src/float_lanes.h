// Four single-precision lanes handled by one instruction: SSE2 natively, WebAssembly SIMD in the module, one
// lane after another on any other target. Every operation rounds each lane exactly as the same scalar
// operation would, so a result never depends on the path that computed it.
#pragma once
#include <stdint.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace engine::lanes {

constexpr uint32_t kWidth = 4;

#if defined(__SSE2__)

struct Floats {
  __m128 v;
};
inline Floats splat(float value) { return {_mm_set1_ps(value)}; }
inline Floats load(const float* from) { return {_mm_loadu_ps(from)}; }
inline void store(float* to, Floats value) { _mm_storeu_ps(to, value.v); }
inline Floats operator+(Floats x, Floats y) { return {_mm_add_ps(x.v, y.v)}; }
inline Floats operator-(Floats x, Floats y) { return {_mm_sub_ps(x.v, y.v)}; }
inline Floats operator*(Floats x, Floats y) { return {_mm_mul_ps(x.v, y.v)}; }
inline Floats operator/(Floats x, Floats y) { return {_mm_div_ps(x.v, y.v)}; }
// first, first + 1, first + 2, first + 3 (exact below 2²⁴)
inline Floats counting_from(int32_t first) {
  return {_mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(first), _mm_setr_epi32(0, 1, 2, 3)))};
}
// Bit i set where lane i of x is at most lane i of y.
inline uint32_t at_most(Floats x, Floats y) { return static_cast<uint32_t>(_mm_movemask_ps(_mm_cmple_ps(x.v, y.v))); }
// Rows become columns.
inline void transpose(Floats& r0, Floats& r1, Floats& r2, Floats& r3) { _MM_TRANSPOSE4_PS(r0.v, r1.v, r2.v, r3.v); }

#elif defined(__wasm_simd128__)

struct Floats {
  v128_t v;
};
inline Floats splat(float value) { return {wasm_f32x4_splat(value)}; }
inline Floats load(const float* from) { return {wasm_v128_load(from)}; }
inline void store(float* to, Floats value) { wasm_v128_store(to, value.v); }
inline Floats operator+(Floats x, Floats y) { return {wasm_f32x4_add(x.v, y.v)}; }
inline Floats operator-(Floats x, Floats y) { return {wasm_f32x4_sub(x.v, y.v)}; }
inline Floats operator*(Floats x, Floats y) { return {wasm_f32x4_mul(x.v, y.v)}; }
inline Floats operator/(Floats x, Floats y) { return {wasm_f32x4_div(x.v, y.v)}; }
inline Floats counting_from(int32_t first) {
  return {wasm_f32x4_convert_i32x4(wasm_i32x4_add(wasm_i32x4_splat(first), wasm_i32x4_make(0, 1, 2, 3)))};
}
inline uint32_t at_most(Floats x, Floats y) { return wasm_i32x4_bitmask(wasm_f32x4_le(x.v, y.v)); }
inline void transpose(Floats& r0, Floats& r1, Floats& r2, Floats& r3) {
  const v128_t low01 = wasm_i32x4_shuffle(r0.v, r1.v, 0, 4, 1, 5);
  const v128_t low23 = wasm_i32x4_shuffle(r2.v, r3.v, 0, 4, 1, 5);
  const v128_t high01 = wasm_i32x4_shuffle(r0.v, r1.v, 2, 6, 3, 7);
  const v128_t high23 = wasm_i32x4_shuffle(r2.v, r3.v, 2, 6, 3, 7);
  r0.v = wasm_i64x2_shuffle(low01, low23, 0, 2);
  r1.v = wasm_i64x2_shuffle(low01, low23, 1, 3);
  r2.v = wasm_i64x2_shuffle(high01, high23, 0, 2);
  r3.v = wasm_i64x2_shuffle(high01, high23, 1, 3);
}

#else

struct Floats {
  float lane[kWidth];
};
template <typename Operation>
Floats each(Floats x, Floats y, Operation operation) {
  Floats result;
  for (uint32_t i = 0; i < kWidth; ++i) result.lane[i] = operation(x.lane[i], y.lane[i]);
  return result;
}
inline Floats splat(float value) { return {{value, value, value, value}}; }
inline Floats load(const float* from) { return {{from[0], from[1], from[2], from[3]}}; }
inline void store(float* to, Floats value) {
  for (uint32_t i = 0; i < kWidth; ++i) to[i] = value.lane[i];
}
inline Floats operator+(Floats x, Floats y) { return each(x, y, [](float u, float w) { return u + w; }); }
inline Floats operator-(Floats x, Floats y) { return each(x, y, [](float u, float w) { return u - w; }); }
inline Floats operator*(Floats x, Floats y) { return each(x, y, [](float u, float w) { return u * w; }); }
inline Floats operator/(Floats x, Floats y) { return each(x, y, [](float u, float w) { return u / w; }); }
inline Floats counting_from(int32_t first) {
  Floats result;
  for (uint32_t i = 0; i < kWidth; ++i) result.lane[i] = static_cast<float>(first + static_cast<int32_t>(i));
  return result;
}
inline uint32_t at_most(Floats x, Floats y) {
  uint32_t bits = 0;
  for (uint32_t i = 0; i < kWidth; ++i) bits |= static_cast<uint32_t>(x.lane[i] <= y.lane[i]) << i;
  return bits;
}
inline void transpose(Floats& r0, Floats& r1, Floats& r2, Floats& r3) {
  Floats* rows[kWidth] = {&r0, &r1, &r2, &r3};
  for (uint32_t i = 0; i < kWidth; ++i) {
    for (uint32_t k = i + 1; k < kWidth; ++k) {
      const float kept = rows[i]->lane[k];
      rows[i]->lane[k] = rows[k]->lane[i];
      rows[k]->lane[i] = kept;
    }
  }
}

#endif

}  // namespace engine::lanes
