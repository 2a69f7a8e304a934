#include <sodium.h>

#include "update/signature_primitives.h"
#include "update/update_error.h"

namespace maculon {
namespace {

void start_sodium() {
  if (sodium_init() < 0) throw UpdateError("the signature library cannot start");
}

}  // namespace

std::array<uint8_t, 64> blake2b_512(std::span<const uint8_t> message) {
  start_sodium();
  std::array<uint8_t, 64> digest;
  crypto_generichash(digest.data(), digest.size(), message.data(), message.size(), nullptr, 0);
  return digest;
}

bool ed25519_verify(std::span<const uint8_t, 64> signature, std::span<const uint8_t> message,
                    std::span<const uint8_t, 32> public_key) {
  start_sodium();
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(), public_key.data()) == 0;
}

}  // namespace maculon
