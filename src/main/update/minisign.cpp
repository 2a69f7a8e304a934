#include "update/minisign.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "update/base64.h"
#include "update/signature_primitives.h"
#include "update/update_error.h"

namespace maculon {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr size_t kAlgorithmBytes = 2;
constexpr size_t kKeyIdBytes = 8;
constexpr size_t kPublicKeyBytes = 32;
constexpr size_t kSignatureBytes = 64;

std::string_view trim_whitespace(std::string_view text) {
  constexpr std::string_view kWhitespace = " \t\r\n";
  const size_t first = text.find_first_not_of(kWhitespace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kWhitespace) - first + 1);
}

// The lines of a minisign file, without their line ends.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string decode_file(std::string_view base64_file, const char* what) {
  const auto bytes = decode_base64(trim_whitespace(base64_file));
  if (!bytes) throw UpdateError(std::string("the ") + what + " is not Base64");
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace

MinisignPublicKey parse_minisign_public_key(std::string_view base64_key_file) {
  const std::string file = decode_file(base64_key_file, "update public key");
  const std::vector<std::string_view> lines = lines_of(file);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) {
    throw UpdateError("the update public key is not a minisign public key");
  }
  const auto key = decode_base64(lines[1]);
  if (!key || key->size() != kAlgorithmBytes + kKeyIdBytes + kPublicKeyBytes || (*key)[0] != 'E' ||
      (*key)[1] != 'd') {
    throw UpdateError("the update public key is not an Ed25519 minisign key");
  }
  MinisignPublicKey result;
  std::copy_n(key->begin() + kAlgorithmBytes, kKeyIdBytes, result.key_id.begin());
  std::copy_n(key->begin() + kAlgorithmBytes + kKeyIdBytes, kPublicKeyBytes, result.key.begin());
  return result;
}

void verify_minisign(std::span<const uint8_t> message, std::string_view base64_signature_file,
                     const MinisignPublicKey& public_key) {
  const std::string file = decode_file(base64_signature_file, "signature");
  const std::vector<std::string_view> lines = lines_of(file);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
    throw UpdateError("the signature is not a minisign signature");
  }
  const auto signature = decode_base64(lines[1]);
  const auto global_signature = decode_base64(lines[3]);
  if (!signature || signature->size() != kAlgorithmBytes + kKeyIdBytes + kSignatureBytes || !global_signature ||
      global_signature->size() != kSignatureBytes) {
    throw UpdateError("the signature does not decode");
  }
  const bool prehashed = (*signature)[0] == 'E' && (*signature)[1] == 'D';
  const bool plain = (*signature)[0] == 'E' && (*signature)[1] == 'd';
  if (!prehashed && !plain) throw UpdateError("the signature uses an unknown algorithm");
  if (!std::equal(public_key.key_id.begin(), public_key.key_id.end(), signature->begin() + kAlgorithmBytes)) {
    throw UpdateError("the signature was made with another key");
  }
  const std::span<const uint8_t, kSignatureBytes> ed25519_signature(signature->data() + kAlgorithmBytes + kKeyIdBytes,
                                                                    kSignatureBytes);

  const std::array<uint8_t, 64> digest = prehashed ? blake2b_512(message) : std::array<uint8_t, 64>{};
  const std::span<const uint8_t> signed_bytes = prehashed ? std::span<const uint8_t>(digest) : message;
  if (!ed25519_verify(ed25519_signature, signed_bytes, public_key.key)) {
    throw UpdateError("the signature does not match the package");
  }

  const std::string_view trusted_comment = lines[2].substr(kTrustedPrefix.size());
  std::vector<uint8_t> global_message(ed25519_signature.begin(), ed25519_signature.end());
  global_message.insert(global_message.end(), trusted_comment.begin(), trusted_comment.end());
  if (!ed25519_verify(std::span<const uint8_t, kSignatureBytes>(global_signature->data(), kSignatureBytes),
                      global_message, public_key.key)) {
    throw UpdateError("the signature's trusted comment does not match");
  }
}

}  // namespace maculon
