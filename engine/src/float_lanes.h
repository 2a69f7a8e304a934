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
// x < y ? x : y and x > y ? x : y, lane by lane.
inline Floats min(Floats x, Floats y) { return {_mm_min_ps(x.v, y.v)}; }
inline Floats max(Floats x, Floats y) { return {_mm_max_ps(x.v, y.v)}; }
// Each lane rounded toward zero to a whole number (lanes below 2³¹ in magnitude).
inline Floats truncated(Floats x) { return {_mm_cvtepi32_ps(_mm_cvttps_epi32(x.v))}; }
// 1 in each lane where x is at least y, else 0.
inline Floats one_where_at_least(Floats x, Floats y) {
  return {_mm_and_ps(_mm_cmpge_ps(x.v, y.v), _mm_set1_ps(1.0f))};
}
// Four 8-bit levels, and four 16-bit levels of two bytes each, little-endian.
inline Floats from_bytes(const uint8_t* from) {
  int32_t word;
  __builtin_memcpy(&word, from, 4);
  const __m128i zero = _mm_setzero_si128();
  return {_mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero))};
}
inline Floats from_pairs(const uint8_t* from) {
  const __m128i pairs = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from));
  return {_mm_cvtepi32_ps(_mm_unpacklo_epi16(pairs, _mm_setzero_si128()))};
}
// Four whole numbers of 0 … 255 as bytes, and of 0 … 65535 as two bytes each, little-endian.
inline void store_bytes(uint8_t* to, Floats whole) {
  __m128i v = _mm_cvttps_epi32(whole.v);
  v = _mm_packus_epi16(_mm_packs_epi32(v, v), v);
  const int32_t word = _mm_cvtsi128_si32(v);
  __builtin_memcpy(to, &word, 4);
}
inline void store_pairs(uint8_t* to, Floats whole) {
  // Shifted into the signed range for the saturating pack, then back.
  const __m128i shifted = _mm_sub_epi32(_mm_cvttps_epi32(whole.v), _mm_set1_epi32(0x8000));
  const __m128i pairs = _mm_xor_si128(_mm_packs_epi32(shifted, shifted), _mm_set1_epi16(-0x8000));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to), pairs);
}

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
// pmin(a, b) is b < a ? b : a, pmax(a, b) is a < b ? b : a.
inline Floats min(Floats x, Floats y) { return {wasm_f32x4_pmin(y.v, x.v)}; }
inline Floats max(Floats x, Floats y) { return {wasm_f32x4_pmax(y.v, x.v)}; }
inline Floats truncated(Floats x) { return {wasm_f32x4_trunc(x.v)}; }
inline Floats one_where_at_least(Floats x, Floats y) {
  return {wasm_v128_and(wasm_f32x4_ge(x.v, y.v), wasm_f32x4_splat(1.0f))};
}
// Whole numbers below 2²³ and the bits of the same numbers added to 2²³: the number sits in the low bits of
// the significand. Converting this way keeps the compiler from taking the lanes apart one by one.
constexpr float kTwoTo23 = 8388608.0f;
inline Floats from_whole_bits(v128_t whole) {
  return {wasm_f32x4_sub(wasm_v128_or(whole, wasm_f32x4_splat(kTwoTo23)), wasm_f32x4_splat(kTwoTo23))};
}
inline Floats from_bytes(const uint8_t* from) {
  return from_whole_bits(wasm_u32x4_extend_low_u16x8(wasm_u16x8_extend_low_u8x16(wasm_v128_load32_zero(from))));
}
inline Floats from_pairs(const uint8_t* from) {
  return from_whole_bits(wasm_u32x4_extend_low_u16x8(wasm_v128_load64_zero(from)));
}
inline void store_bytes(uint8_t* to, Floats whole) {
  const v128_t bits = wasm_f32x4_add(whole.v, wasm_f32x4_splat(kTwoTo23));
  wasm_v128_store32_lane(to, wasm_i8x16_shuffle(bits, bits, 0, 4, 8, 12, 0, 4, 8, 12, 0, 4, 8, 12, 0, 4, 8, 12), 0);
}
inline void store_pairs(uint8_t* to, Floats whole) {
  const v128_t bits = wasm_f32x4_add(whole.v, wasm_f32x4_splat(kTwoTo23));
  wasm_v128_store64_lane(to, wasm_i8x16_shuffle(bits, bits, 0, 1, 4, 5, 8, 9, 12, 13, 0, 1, 4, 5, 8, 9, 12, 13), 0);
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
inline Floats min(Floats x, Floats y) { return each(x, y, [](float u, float w) { return u < w ? u : w; }); }
inline Floats max(Floats x, Floats y) { return each(x, y, [](float u, float w) { return u > w ? u : w; }); }
inline Floats truncated(Floats x) {
  return each(x, x, [](float u, float) { return static_cast<float>(static_cast<int32_t>(u)); });
}
inline Floats one_where_at_least(Floats x, Floats y) {
  return each(x, y, [](float u, float w) { return u >= w ? 1.0f : 0.0f; });
}
inline Floats from_bytes(const uint8_t* from) {
  Floats result;
  for (uint32_t i = 0; i < kWidth; ++i) result.lane[i] = static_cast<float>(from[i]);
  return result;
}
inline Floats from_pairs(const uint8_t* from) {
  Floats result;
  for (uint32_t i = 0; i < kWidth; ++i) result.lane[i] = static_cast<float>(from[2 * i] | from[2 * i + 1] << 8);
  return result;
}
inline void store_bytes(uint8_t* to, Floats whole) {
  for (uint32_t i = 0; i < kWidth; ++i) to[i] = static_cast<uint8_t>(whole.lane[i]);
}
inline void store_pairs(uint8_t* to, Floats whole) {
  for (uint32_t i = 0; i < kWidth; ++i) {
    const uint32_t level = static_cast<uint32_t>(whole.lane[i]);
    to[2 * i] = static_cast<uint8_t>(level);
    to[2 * i + 1] = static_cast<uint8_t>(level >> 8);
  }
}

#endif

}  // namespace engine::lanes
