// The operations of the call interface itself: blocks for the caller, and the interface version.
#include "contract.h"
#include "memory.h"
#include "record_access.h"

uint32_t fh_op_alloc(int32_t size) {
  if (size <= 0) return 0;
  return engine::allocate(static_cast<uint64_t>(size));
}

void fh_op_free(uint32_t offset, int32_t size) {
  if (offset == 0 || size < 1) return;
  engine::release(offset, static_cast<uint64_t>(size));
}

uint32_t fh_op_v(uint32_t out) {
  if (!engine::block_in_memory(out, fh::version_record::kBytes)) return 0;
  engine::store_u32(engine::at(out) + fh::version_record::kVersion, fh::kInterfaceVersion);
  return fh::version_record::kBytes;
}
