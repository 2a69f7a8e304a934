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

// Header kept in the unit before every live block: the block's size with its header, and a tag that ties
// it to its place, odd so that it never equals the offset a free block's header holds in its place. A
// release is honoured only for a range whose header is intact: exactly a live block.
struct LiveHeader {
  uint32_t bytes;
  uint32_t tag;
};
constexpr uint64_t kLiveHeaderBytes = kUnit;
static_assert(sizeof(LiveHeader) == kLiveHeaderBytes, "a live block's header");

uint32_t live_tag(uint64_t start, uint64_t bytes) {
  constexpr uint32_t kLive = 0x6C697665u;
  return (static_cast<uint32_t>(start) ^ static_cast<uint32_t>(bytes) ^ kLive) | 1u;
}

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

namespace {

// Takes `size` bytes (header included): from the free blocks, after reclaiming kept blocks when memory
// would otherwise grow, or from the top of the heap; 0 when memory cannot grow far enough.
uint32_t take(uint64_t size) {
  if (const uint32_t reused = take_from_free_list(size)) return reused;
  if (heap_top + size > memory_size() && reclaimer != nullptr) {
    reclaimer(0, uint64_t{1} << 32);
    if (const uint32_t reclaimed = take_from_free_list(size)) return reclaimed;
  }
  const uint64_t end = heap_top + size;
  if (!grow_to(end)) return 0;
  const uint64_t start = heap_top;
  heap_top = end;
  return static_cast<uint32_t>(start);
}

}  // namespace

uint32_t allocate(uint64_t bytes) {
  ensure_started();
  if (bytes == 0) return 0;
  const uint64_t size = round_to_unit(bytes) + kLiveHeaderBytes;
  if (size >= (uint64_t{1} << 32)) return 0;
  const uint32_t start = take(size);
  if (start == 0) return 0;
  *reinterpret_cast<LiveHeader*>(at(start)) = LiveHeader{static_cast<uint32_t>(size), live_tag(start, size)};
  return static_cast<uint32_t>(start + kLiveHeaderBytes);
}

void set_reclaimer(Reclaimer new_reclaimer) { reclaimer = new_reclaimer; }

void reclaim_overlapping(uint32_t offset, uint64_t length) {
  if (reclaimer != nullptr) reclaimer(offset, length);
}

void release(uint32_t block, uint64_t bytes) {
  ensure_started();
  if (block == 0 || bytes == 0 || bytes >= (uint64_t{1} << 32)) return;
  if (block < heap_start() + kLiveHeaderBytes || block % kUnit != 0) return;
  const uint32_t offset = static_cast<uint32_t>(block - kLiveHeaderBytes);  // where its header starts
  const uint64_t size = round_to_unit(bytes) + kLiveHeaderBytes;
  const uint64_t end = offset + size;
  if (end > heap_top) return;
  LiveHeader& header = *reinterpret_cast<LiveHeader*>(at(offset));
  if (header.bytes != size || header.tag != live_tag(offset, size)) return;
  header.tag = 0;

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

void write_into_free_memory(uint32_t offset, uint64_t length, void (*write)(void*), void* context) {
  ensure_started();
  const uint64_t begin = offset;
  const uint64_t end = begin + length;
  // The parts of an overlapping free block below and above the range stay free, in whole units. Only the
  // first overlapping block can reach below the range and only the last above it; the header of that
  // upper part is written after `write`, since it may lie where `write` reads from.
  const uint64_t below_end = begin / kUnit * kUnit;
  const uint64_t above_begin = round_to_unit(end);
  uint32_t previous = 0;
  uint32_t above = 0;
  FreeBlock above_header{0, 0};
  const auto link = [&](uint32_t block) {
    if (previous == 0) {
      free_head = block;
    } else {
      free_block(previous).next = block;
    }
    previous = block;
  };
  for (uint32_t current = free_head; current != 0 && length > 0;) {
    const FreeBlock block = free_block(current);
    const uint64_t block_end = uint64_t{current} + block.bytes;
    if (block_end <= begin) {
      previous = current;
    } else if (current >= end) {
      break;
    } else {
      if (previous == 0) {
        free_head = block.next;
      } else {
        free_block(previous).next = block.next;
      }
      if (below_end > current) {
        free_block(current) = FreeBlock{static_cast<uint32_t>(below_end - current), block.next};
        link(current);
      }
      if (above_begin < block_end) {
        above = static_cast<uint32_t>(above_begin);
        above_header = FreeBlock{static_cast<uint32_t>(block_end - above_begin), block.next};
      }
    }
    current = block.next;
  }
  write(context);
  if (above != 0) {
    free_block(above) = above_header;
    link(above);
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

void Scratch::release_all() { release_scratch_blocks(); }

uint32_t Scratch::take_bytes(uint64_t bytes) {
  if (bytes == 0) bytes = 1;
  if (scratch_count == kMaxScratchBlocks) fail_out_of_working_memory();
  const uint32_t offset = allocate(bytes);
  if (offset == 0) fail_out_of_working_memory();
  scratch_blocks[scratch_count++] = TakenBlock{offset, bytes};
  return offset;
}

}  // namespace engine
