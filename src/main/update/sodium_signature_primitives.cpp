/*
 * Implements the BLAKE2b-512 digest and the Ed25519 check with libsodium. The generichash state
 * hides behind the class's pointer, so the header needs no libsodium types.
 */
#include <sodium.h>

#include "update/signature_primitives.h"
#include "update/update_error.h"

namespace maculon {
namespace {

void start_sodium() {
  // sodium_init returns 1 when the library has already started, so only a negative result is a
  // failure, and calling it on every use is harmless.
  if (sodium_init() < 0) throw UpdateError("the signature library cannot start");
}

}  // namespace

struct Blake2b512::State {
  crypto_generichash_state sodium_state;
};

Blake2b512::Blake2b512() : state_(std::make_unique<State>()) {
  start_sodium();
  // No key and a 64-byte output: the unkeyed 512-bit digest.
  crypto_generichash_init(&state_->sodium_state, nullptr, 0, 64);
}

Blake2b512::~Blake2b512() = default;

void Blake2b512::update(std::span<const uint8_t> piece) {
  crypto_generichash_update(&state_->sodium_state, piece.data(), piece.size());
}

std::array<uint8_t, 64> Blake2b512::finish() {
  std::array<uint8_t, 64> digest;
  crypto_generichash_final(&state_->sodium_state, digest.data(), digest.size());
  return digest;
}

bool ed25519_verify(std::span<const uint8_t, 64> signature, std::span<const uint8_t> message,
                    std::span<const uint8_t, 32> public_key) {
  start_sodium();
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(), public_key.data()) == 0;
}

}  // namespace maculon
