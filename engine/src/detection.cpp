#include "operations.h"
uint32_t fh_op_m(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
uint32_t fh_op_d(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
