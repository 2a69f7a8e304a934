// The primitives minisign signatures rest on, from the platform's cryptography library: libsodium
// where the system has it, libgcrypt in the Windows build.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace maculon {

// The unkeyed BLAKE2b digest of 64 bytes, of a message that arrives in pieces.
class Blake2b512 {
 public:
  Blake2b512();  // throws UpdateError when the library cannot start
  ~Blake2b512();
  Blake2b512(const Blake2b512&) = delete;
  Blake2b512& operator=(const Blake2b512&) = delete;

  void update(std::span<const uint8_t> piece);
  std::array<uint8_t, 64> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The same digest of a whole message.
inline std::array<uint8_t, 64> blake2b_512(std::span<const uint8_t> message) {
  Blake2b512 digest;
  digest.update(message);
  return digest.finish();
}

// Whether `signature` is a valid Ed25519 signature of `message` by `public_key`. Throws UpdateError
// when the library cannot start.
bool ed25519_verify(std::span<const uint8_t, 64> signature, std::span<const uint8_t> message,
                    std::span<const uint8_t, 32> public_key);

}  // namespace maculon
