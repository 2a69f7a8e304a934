/*
 * Wraps blocks of the engine's own memory and reads and writes raw values for tests. A `Block`
 * takes its offset from `fh_op_alloc` when built and returns it through `fh_op_free` when
 * destroyed, so a block must stay alive while the engine uses its offset. `stage` copies input
 * bytes into a new block. `output_block` fills a new block with `kCanary` so that `untouched` can
 * tell whether anything was written. The read, put and write helpers copy values byte for byte in
 * host order, with no alignment needed.
 */
#include "engine_memory.h"

#include <cstring>
#include <stdexcept>

namespace engine_test {

// A zero size still allocates 1 byte, and an offset of 0 means the allocation failed, which
// throws.
Block::Block(uint32_t size) : offset_(fh_op_alloc(static_cast<int32_t>(size == 0 ? 1 : size))), size_(size) {
  if (offset_ == 0) throw std::runtime_error("engine memory exhausted in a test");
}

// Frees with the same zero-to-1 adjustment used when allocating.
Block::~Block() {
  if (offset_ != 0) fh_op_free(offset_, static_cast<int32_t>(size_ == 0 ? 1 : size_));
}

// True for a zero-size block, since there is nothing to check.
bool Block::untouched() const {
  for (uint32_t i = 0; i < size_; ++i) {
    if (data()[i] != kCanary) return false;
  }
  return true;
}

// An empty vector yields a 1-byte allocation that nothing is copied into.
Block stage(const std::vector<uint8_t>& bytes) {
  Block block(static_cast<uint32_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(block.data(), bytes.data(), bytes.size());
  return block;
}

// Every byte starts as kCanary, so untouched and the recorded output show bytes the engine never
// wrote.
Block output_block(uint32_t size) {
  Block block(size);
  std::memset(block.data(), kCanary, size);
  return block;
}

// memcpy reads at any alignment, in host byte order.
uint32_t read_u32(const uint8_t* p) {
  uint32_t value;
  std::memcpy(&value, p, 4);
  return value;
}

float read_f32(const uint8_t* p) {
  float value;
  std::memcpy(&value, p, 4);
  return value;
}

double read_f64(const uint8_t* p) {
  double value;
  std::memcpy(&value, p, 8);
  return value;
}

// The raw bit pattern, so a float can travel as a 32-bit literal argument.
uint32_t float_bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

void put_u32(uint8_t* p, uint32_t value) { std::memcpy(p, &value, 4); }

void put_f32(uint8_t* p, float value) { put_u32(p, float_bits(value)); }

// Appends exactly four bytes in host byte order.
void write_u32(std::vector<uint8_t>& bytes, uint32_t value) {
  const size_t at = bytes.size();
  bytes.resize(at + 4);
  std::memcpy(bytes.data() + at, &value, 4);
}

void write_f32(std::vector<uint8_t>& bytes, float value) { write_u32(bytes, float_bits(value)); }

// Appends exactly eight bytes.
void write_f64(std::vector<uint8_t>& bytes, double value) {
  const size_t at = bytes.size();
  bytes.resize(at + 8);
  std::memcpy(bytes.data() + at, &value, 8);
}

}  // namespace engine_test
