// Test access to engine memory: staging inputs and output blocks through the engine's own allocator.
#pragma once
#include <stdint.h>

#include <vector>

#include "memory.h"
#include "contract.h"

namespace engine_test {

constexpr uint8_t kCanary = 0xCD;

// A block requested with fh_op_alloc and released with fh_op_free when it goes out of scope.
class Block {
 public:
  explicit Block(uint32_t size);
  ~Block();
  Block(Block&& other) noexcept : offset_(other.offset_), size_(other.size_) { other.offset_ = 0; }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  Block& operator=(Block&&) = delete;

  uint32_t offset() const { return offset_; }
  uint32_t size() const { return size_; }
  uint8_t* data() const { return engine::at(offset_); }
  std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(data(), data() + size_); }
  // True when every byte still holds the canary an output block starts with.
  bool untouched() const;

 private:
  uint32_t offset_;
  uint32_t size_;
};

// A block holding a copy of `bytes` (size at least 1, so an empty input still has a block).
Block stage(const std::vector<uint8_t>& bytes);

// A block of `size` bytes filled with the canary.
Block output_block(uint32_t size);

// The length of a list of `count` records of `record_bytes` bytes (count first), which is also where
// record `count` would start.
constexpr uint32_t list_length(uint32_t count, uint32_t record_bytes) {
  return fh::list::kFirstRecord + count * record_bytes;
}

// Little-endian record helpers for decoding results.
uint32_t read_u32(const uint8_t* p);
float read_f32(const uint8_t* p);
void put_u32(uint8_t* p, uint32_t value);
void put_f32(uint8_t* p, float value);
double read_f64(const uint8_t* p);
void write_u32(std::vector<uint8_t>& bytes, uint32_t value);
void write_f32(std::vector<uint8_t>& bytes, float value);
void write_f64(std::vector<uint8_t>& bytes, double value);
uint32_t float_bits(float value);

}  // namespace engine_test
