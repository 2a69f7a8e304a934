// The few C library routines the compiler may call in the WebAssembly module, which links no C library.
#include <stddef.h>
#include <stdint.h>

extern "C" {

// Copies byte by byte from the first byte up; overlapping ranges need memmove.
void* memcpy(void* destination, const void* source, size_t count) {
  auto* d = static_cast<uint8_t*>(destination);
  const auto* s = static_cast<const uint8_t*>(source);
  for (size_t i = 0; i < count; ++i) d[i] = s[i];
  return destination;
}

// Copies forward when the destination lies below the source and backward otherwise, so each byte
// is read before being overwritten. Moving 4 bytes from offset 2 to 3 writes offset 6 from 5
// first.
void* memmove(void* destination, const void* source, size_t count) {
  auto* d = static_cast<uint8_t*>(destination);
  const auto* s = static_cast<const uint8_t*>(source);
  if (d < s) {
    for (size_t i = 0; i < count; ++i) d[i] = s[i];
  } else {
    for (size_t i = count; i > 0; --i) d[i - 1] = s[i - 1];
  }
  return destination;
}

// Stores only the low 8 bits of value, so 0x1FF fills with 0xFF.
void* memset(void* destination, int value, size_t count) {
  auto* d = static_cast<uint8_t*>(destination);
  for (size_t i = 0; i < count; ++i) d[i] = static_cast<uint8_t>(value);
  return destination;
}

// Compares bytes as unsigned values and returns only the sign of the first difference; a zero
// count gives 0.
int memcmp(const void* a, const void* b, size_t count) {
  const auto* x = static_cast<const uint8_t*>(a);
  const auto* y = static_cast<const uint8_t*>(b);
  for (size_t i = 0; i < count; ++i) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}
}
