// The engine's flat call interface: ten operations over 32-bit integers.
// Buffers travel as an offset into engine memory plus a byte length; 0 means "no buffer".
#pragma once
#include <stdint.h>

#if defined(__wasm__)
#define FH_EXPORT(name) __attribute__((export_name(#name)))
#else
#define FH_EXPORT(name)
#endif

#ifdef __cplusplus
extern "C" {
#endif

FH_EXPORT(fh_op_alloc) uint32_t fh_op_alloc(int32_t size);
FH_EXPORT(fh_op_free) void fh_op_free(uint32_t offset, int32_t size);
FH_EXPORT(fh_op_v) uint32_t fh_op_v(uint32_t out);

FH_EXPORT(fh_op_g) uint32_t fh_op_g(uint32_t rgba, uint32_t rgba_length, uint32_t width, uint32_t height, uint32_t out);
FH_EXPORT(fh_op_p) uint32_t fh_op_p(uint32_t gray, uint32_t gray_length, uint32_t width, uint32_t height);
FH_EXPORT(fh_op_membrane_polarity)
uint32_t fh_op_membrane_polarity(uint32_t gray, uint32_t gray_length, uint32_t width, uint32_t height);

FH_EXPORT(fh_op_t) uint32_t fh_op_t(uint32_t gray, uint32_t gray_length, uint32_t method);

FH_EXPORT(fh_op_m) uint32_t fh_op_m(uint32_t mask, uint32_t mask_length, uint32_t width, uint32_t height, uint32_t out);
FH_EXPORT(fh_op_d)
uint32_t fh_op_d(uint32_t gray, uint32_t gray_length, uint32_t width, uint32_t height, uint32_t sensitivity_bits,
                 uint32_t polarity, uint32_t method, uint32_t out, uint32_t out_capacity);

FH_EXPORT(fh_op_q)
uint32_t fh_op_q(uint32_t gray, uint32_t gray_length, uint32_t width, uint32_t height, uint32_t rois,
                 uint32_t rois_length, uint32_t settings, uint32_t settings_length, uint32_t polarity, uint32_t out,
                 uint32_t out_capacity);

FH_EXPORT(fh_op_r)
uint32_t fh_op_r(uint32_t gray, uint32_t gray_length, uint32_t width, uint32_t height, uint32_t radius, uint32_t out);

#ifdef __cplusplus
}
#endif
