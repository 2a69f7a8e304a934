/*
 * Hashes the bytes with libsodium's SHA-256 and writes the 32-byte digest as lower-case hex
 * digits.
 */
#include "sha256.h"

#include <sodium.h>

namespace cli {

std::string sha256_hex(std::span<const uint8_t> bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, bytes.data(), bytes.size());
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

}  // namespace cli
