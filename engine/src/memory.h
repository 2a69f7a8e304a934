// Engine memory and its block allocator.
//
// Engine memory is one byte array addressed by 32-bit offsets that grows in 64 KiB pages and never
// shrinks. In the WebAssembly module it is the module's own linear memory; natively it is a reserved
// address range standing in for it, with a ceiling that tests can lower to exhaust it.
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace engine {

constexpr uint64_t kPageBytes = 65536;

// Pointer to the byte at an offset of engine memory.
inline uint8_t* at(uint32_t offset);

// Current size of engine memory in bytes.
uint64_t memory_size();

// True when the block [offset, offset + length) is given (offset non-zero) and lies inside memory.
bool block_in_memory(uint32_t offset, uint64_t length);

// Hands out a 4-byte-aligned block of at least `bytes` bytes (contents unspecified), or 0 when memory
// cannot grow far enough. A request of 0 bytes yields 0.
uint32_t allocate(uint64_t bytes);

// Blocks kept between calls (a cache) can be given back on demand: the registered reclaimer releases the
// kept blocks that overlap [offset, offset + length). Before memory grows for a request, the allocator
// calls it for all of memory and tries again; before a result is written to a caller's block, the
// operation calls `reclaim_overlapping` for that block.
using Reclaimer = void (*)(uint32_t offset, uint64_t length);
void set_reclaimer(Reclaimer reclaimer);
void reclaim_overlapping(uint32_t offset, uint64_t length);

// Takes back a block with the byte count it was requested with. A range that is not exactly a live block
// of the allocator (a freed block, the middle of a live block, a live block with a larger or smaller
// count) is ignored. Releasing writes only in the unit before the released block or before a free block
// next to it, never in a block's own bytes.
void release(uint32_t offset, uint64_t bytes);

// Calls write(context), which writes [offset, offset + length) (a result for a caller whose block lies in
// free memory), with that range first taken out of the free blocks, so that the allocator's records stay
// intact. The parts of free blocks around the range stay free; the range itself is not handed out again.
// Nothing is written inside the range, and before `write` nothing beyond the free blocks' first headers.
void write_into_free_memory(uint32_t offset, uint64_t length, void (*write)(void*), void* context);

// Ends the current operation because working memory cannot be had: a trap in the module, an
// `OutOfWorkingMemory` exception natively.
[[noreturn]] void fail_out_of_working_memory();

// Changes whenever engine memory is started afresh (natively, by `reset_native_memory`): blocks kept
// across calls belong to the generation they were taken in.
uint64_t memory_generation();

#if !defined(__wasm__)
struct OutOfWorkingMemory {};

// Starts native engine memory afresh with the given ceiling in bytes (rounded down to whole pages);
// every block handed out before is gone.
void reset_native_memory(uint64_t ceiling_bytes);
#endif

// The working memory of one operation. Every block taken through it is released when the operation
// returns; blocks left behind by an operation that trapped are released when the next one begins.
// Operations never nest, so at most one `Scratch` is alive at a time.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // `count` elements of T, uninitialised; ends the operation when memory cannot be had.
  template <typename T>
  T* take(uint64_t count) {
    return reinterpret_cast<T*>(at(take_bytes(count * sizeof(T))));
  }

  // Releases every block taken so far, before the operation returns.
  void release_all();

 private:
  uint32_t take_bytes(uint64_t bytes);
};

#if defined(__wasm__)
inline uint8_t* at(uint32_t offset) { return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(offset)); }
#else
extern uint8_t* native_memory_base;
inline uint8_t* at(uint32_t offset) { return native_memory_base + offset; }
#endif

}  // namespace engine
