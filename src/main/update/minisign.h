// Minisign signatures (Ed25519): the plain form signs the message itself, the
// prehashed form signs its BLAKE2b-512 digest; both carry the signer's key id and a global signature
// over the signature and its trusted comment.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace maculon {

struct MinisignPublicKey {
  std::array<uint8_t, 8> key_id;
  std::array<uint8_t, 32> key;
};

// Reads a public key given as the Base64 of a minisign public-key file (an untrusted comment line and
// the Base64 of "Ed", the key id and the key). Throws UpdateError when it does not decode.
MinisignPublicKey parse_minisign_public_key(std::string_view base64_key_file);

// Checks `message` against `base64_signature_file`, the Base64 of a minisign signature file, and
// returns the signature's trusted comment. Throws UpdateError when the signature does not decode, names
// another key, or does not match the message or its trusted comment.
std::string verify_minisign(std::span<const uint8_t> message, std::string_view base64_signature_file,
                            const MinisignPublicKey& public_key);

// The same for the contents of `file`, read piece by piece for the prehashed form; the plain form
// signs the message itself, which is then read whole (at most `max_plain_bytes`, else UpdateError).
std::string verify_minisign_file(const std::filesystem::path& file, std::string_view base64_signature_file,
                                 const MinisignPublicKey& public_key, size_t max_plain_bytes);

}  // namespace maculon
