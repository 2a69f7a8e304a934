#include "memory.h"

#if defined(_WIN32)
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#elif !defined(__wasm__)
#include <sys/mman.h>
#endif

namespace engine {
namespace {

// Blocks are handed out in units of two words, so that every free block can hold its own header.
constexpr uint64_t kUnit = 8;

// Header kept in the first bytes of every free block. Free blocks form a list ordered by offset.
struct FreeBlock {
  uint32_t bytes;
  uint32_t next;  // offset of the next free block, 0 at the end
};

uint64_t round_to_unit(uint64_t bytes) { return (bytes + kUnit - 1) / kUnit * kUnit; }

FreeBlock& free_block(uint32_t offset) { return *reinterpret_cast<FreeBlock*>(at(offset)); }

#if defined(__wasm__)

extern "C" unsigned char __heap_base;

uint64_t heap_start() { return round_to_unit(reinterpret_cast<uintptr_t>(&__heap_base)); }

bool grow_pages(uint64_t pages) { return __builtin_wasm_memory_grow(0, pages) != static_cast<size_t>(-1); }

#else

constexpr uint64_t kAddressSpace = uint64_t{1} << 32;
constexpr uint64_t kNativeHeapStart = kPageBytes;  // the first page stands in for the module's static data
constexpr uint64_t kNativeInitialPages = 2;

uint64_t native_size = 0;
uint64_t native_ceiling = kAddressSpace;
uint64_t native_generation = 0;

uint64_t heap_start() { return kNativeHeapStart; }

void map_native_memory() {
  if (native_memory_base != nullptr) return;
#if defined(_WIN32)
  // Windows reserves the address space here and commits it as memory grows.
  void* base = VirtualAlloc(nullptr, kAddressSpace, MEM_RESERVE, PAGE_NOACCESS);
  if (base == nullptr || VirtualAlloc(base, kNativeInitialPages * kPageBytes, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
    __builtin_trap();
  }
#else
  void* base = mmap(nullptr, kAddressSpace, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (base == MAP_FAILED) __builtin_trap();
#endif
  native_memory_base = static_cast<uint8_t*>(base);
  native_size = kNativeInitialPages * kPageBytes;
}

bool grow_pages(uint64_t pages) {
  if (native_size + pages * kPageBytes > native_ceiling) return false;
#if defined(_WIN32)
  if (VirtualAlloc(native_memory_base + native_size, pages * kPageBytes, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
    return false;
  }
#endif
  native_size += pages * kPageBytes;
  return true;
}

#endif

// The allocator's state: the end of the part of memory ever handed out, and the free list below it.
uint64_t heap_top = 0;
uint32_t free_head = 0;
Reclaimer reclaimer = nullptr;

void ensure_started() {
#if !defined(__wasm__)
  map_native_memory();
#endif
  if (heap_top == 0) heap_top = heap_start();
}

bool grow_to(uint64_t end) {
  const uint64_t size = memory_size();
  if (end <= size) return true;
  return grow_pages((end - size + kPageBytes - 1) / kPageBytes);
}

// Takes a block from the first free block large enough, or 0.
uint32_t take_from_free_list(uint64_t bytes) {
  uint32_t previous = 0;
  for (uint32_t current = free_head; current != 0; previous = current, current = free_block(current).next) {
    FreeBlock block = free_block(current);
    if (block.bytes < bytes) continue;
    uint32_t rest = block.next;
    if (block.bytes > bytes) {
      rest = static_cast<uint32_t>(current + bytes);
      free_block(rest) = FreeBlock{static_cast<uint32_t>(block.bytes - bytes), block.next};
    }
    if (previous == 0) {
      free_head = rest;
    } else {
      free_block(previous).next = rest;
    }
    return current;
  }
  return 0;
}

}  // namespace

#if !defined(__wasm__)
uint8_t* native_memory_base = nullptr;

void reset_native_memory(uint64_t ceiling_bytes) {
  map_native_memory();
  native_ceiling = ceiling_bytes > kAddressSpace ? kAddressSpace : ceiling_bytes / kPageBytes * kPageBytes;
  native_size = kNativeInitialPages * kPageBytes;
  heap_top = heap_start();
  free_head = 0;
  ++native_generation;
}

uint64_t memory_generation() { return native_generation; }

uint64_t memory_size() {
  map_native_memory();
  return native_size;
}

[[noreturn]] void fail_out_of_working_memory() { throw OutOfWorkingMemory{}; }
#else
uint64_t memory_size() { return uint64_t{__builtin_wasm_memory_size(0)} * kPageBytes; }

uint64_t memory_generation() { return 0; }

[[noreturn]] void fail_out_of_working_memory() { __builtin_trap(); }
#endif

bool block_in_memory(uint32_t offset, uint64_t length) {
  return offset != 0 && uint64_t{offset} + length <= memory_size();
}

uint32_t allocate(uint64_t bytes) {
  ensure_started();
  if (bytes == 0 || bytes >= (uint64_t{1} << 32)) return 0;
  const uint64_t size = round_to_unit(bytes);
  if (const uint32_t reused = take_from_free_list(size)) return reused;
  if (heap_top + size > memory_size() && reclaimer != nullptr) {
    reclaimer();
    if (const uint32_t reclaimed = take_from_free_list(size)) return reclaimed;
  }
  const uint64_t end = heap_top + size;
  if (!grow_to(end)) return 0;
  const uint64_t offset = heap_top;
  heap_top = end;
  return static_cast<uint32_t>(offset);
}

void set_reclaimer(Reclaimer new_reclaimer) { reclaimer = new_reclaimer; }

void release(uint32_t offset, uint64_t bytes) {
  ensure_started();
  if (offset == 0 || bytes == 0) return;
  const uint64_t size = round_to_unit(bytes);
  const uint64_t end = offset + size;
  if (offset < heap_start() || offset % kUnit != 0 || end > heap_top) return;

  uint32_t before = 0;  // the free block just below `offset`, if any
  uint32_t after = free_head;
  while (after != 0 && after < offset) {
    before = after;
    after = free_block(after).next;
  }
  // A range that overlaps a free block was never handed out as it stands: leave the list alone.
  if (before != 0 && uint64_t{before} + free_block(before).bytes > offset) return;
  if (after != 0 && end > after) return;

  uint32_t merged = static_cast<uint32_t>(offset);
  uint32_t below_merged = before;
  if (before != 0 && uint64_t{before} + free_block(before).bytes == offset) {
    free_block(before).bytes += static_cast<uint32_t>(size);
    merged = before;
    below_merged = 0;
    for (uint32_t block = free_head; block != before; block = free_block(block).next) below_merged = block;
  } else {
    free_block(merged) = FreeBlock{static_cast<uint32_t>(size), after};
    if (before == 0) {
      free_head = merged;
    } else {
      free_block(before).next = merged;
    }
  }
  if (after != 0 && uint64_t{merged} + free_block(merged).bytes == after) {
    free_block(merged).bytes += free_block(after).bytes;
    free_block(merged).next = free_block(after).next;
  }
  // A free block at the top of the heap goes back to the untouched part of memory.
  if (uint64_t{merged} + free_block(merged).bytes == heap_top) {
    heap_top = merged;
    if (below_merged == 0) {
      free_head = 0;
    } else {
      free_block(below_merged).next = 0;
    }
  }
}

namespace {
constexpr int kMaxScratchBlocks = 16;
struct TakenBlock {
  uint32_t offset;
  uint64_t bytes;
};
TakenBlock scratch_blocks[kMaxScratchBlocks];
int scratch_count = 0;

void release_scratch_blocks() {
  while (scratch_count > 0) {
    --scratch_count;
    release(scratch_blocks[scratch_count].offset, scratch_blocks[scratch_count].bytes);
  }
}
}  // namespace

Scratch::Scratch() { release_scratch_blocks(); }

Scratch::~Scratch() { release_scratch_blocks(); }

uint32_t Scratch::take_bytes(uint64_t bytes) {
  if (bytes == 0) bytes = 1;
  if (scratch_count == kMaxScratchBlocks) fail_out_of_working_memory();
  const uint32_t offset = allocate(bytes);
  if (offset == 0) fail_out_of_working_memory();
  scratch_blocks[scratch_count++] = TakenBlock{offset, bytes};
  return offset;
}

}  // namespace engine
