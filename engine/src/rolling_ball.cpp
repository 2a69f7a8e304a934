#include "operations.h"
uint32_t fh_op_r(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
