/*
 * Verifies minisign signatures made with Ed25519. Key and signature arrive as Base64 of a whole
 * minisign file, which decode_file and lines_of turn into lines. parse_minisign_public_key and
 * parse_signature check the lines' shape and pull out the key id, key, signature, global signature
 * and trusted comment. check_signature then verifies the signature over the message, or over its
 * BLAKE2b-512 digest for the prehashed form, and the global signature over the signature and
 * trusted comment together. verify_minisign takes the message from memory; verify_minisign_file
 * reads it from a file.
 */
#include "update/minisign.h"

#include <algorithm>
#include <fstream>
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
  // Text that is empty or only whitespace trims to empty.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kWhitespace) - first + 1);
}

// The lines of a minisign file, without their line ends.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  // A final line end adds no empty line, since the loop stops once the text is used up; "a\n\nb"
  // gives "a", "" and "b".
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
  // Returned as a string that owns the bytes, because callers take string_view lines into it and
  // must keep it alive while they use them.
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace

MinisignPublicKey parse_minisign_public_key(std::string_view base64_key_file) {
  const std::string file = decode_file(base64_key_file, "update public key");
  const std::vector<std::string_view> lines = lines_of(file);
  // Exactly two lines are required: the untrusted comment, which nothing checks beyond its prefix,
  // and the key.
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) {
    throw UpdateError("the update public key is not a minisign public key");
  }
  // The key line is not trimmed, so stray spaces in it make the strict decoder refuse it.
  const auto key = decode_base64(lines[1]);
  // The first two bytes name the algorithm, and only "Ed" is accepted for a key.
  if (!key || key->size() != kAlgorithmBytes + kKeyIdBytes + kPublicKeyBytes || (*key)[0] != 'E' ||
      (*key)[1] != 'd') {
    throw UpdateError("the update public key is not an Ed25519 minisign key");
  }
  MinisignPublicKey result;
  std::copy_n(key->begin() + kAlgorithmBytes, kKeyIdBytes, result.key_id.begin());
  std::copy_n(key->begin() + kAlgorithmBytes + kKeyIdBytes, kPublicKeyBytes, result.key.begin());
  return result;
}

namespace {

// A decoded signature file.
struct MinisignSignature {
  bool prehashed;
  std::vector<uint8_t> signature;  // algorithm, key id, Ed25519 signature
  std::vector<uint8_t> global_signature;
  std::string trusted_comment;

  // Skips the algorithm and key id to reach the 64 Ed25519 bytes; parse_signature has already
  // checked that the length is 74.
  std::span<const uint8_t, kSignatureBytes> ed25519_signature() const {
    return std::span<const uint8_t, kSignatureBytes>(signature.data() + kAlgorithmBytes + kKeyIdBytes, kSignatureBytes);
  }
};

MinisignSignature parse_signature(std::string_view base64_signature_file, const MinisignPublicKey& public_key) {
  const std::string file = decode_file(base64_signature_file, "signature");
  const std::vector<std::string_view> lines = lines_of(file);
  // The lines are the untrusted comment, the signature, the trusted comment and the global
  // signature, in that order.
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
    throw UpdateError("the signature is not a minisign signature");
  }
  const auto signature = decode_base64(lines[1]);
  const auto global_signature = decode_base64(lines[3]);
  if (!signature || signature->size() != kAlgorithmBytes + kKeyIdBytes + kSignatureBytes || !global_signature ||
      global_signature->size() != kSignatureBytes) {
    throw UpdateError("the signature does not decode");
  }
  // "ED" marks a signature over the message's BLAKE2b-512 digest, and "Ed" one over the message
  // itself.
  const bool prehashed = (*signature)[0] == 'E' && (*signature)[1] == 'D';
  const bool plain = (*signature)[0] == 'E' && (*signature)[1] == 'd';
  if (!prehashed && !plain) throw UpdateError("the signature uses an unknown algorithm");
  // Checked before any verification, so a signature from another key is reported as such rather
  // than as a mismatch.
  if (!std::equal(public_key.key_id.begin(), public_key.key_id.end(), signature->begin() + kAlgorithmBytes)) {
    throw UpdateError("the signature was made with another key");
  }
  // The trusted comment is kept without its prefix, and that is the part the global signature
  // covers.
  return {prehashed, *signature, *global_signature, std::string(lines[2].substr(kTrustedPrefix.size()))};
}

// Checks the signature over `signed_bytes` (the message, or its digest for the prehashed form) and the
// global signature over the trusted comment; returns the trusted comment.
std::string check_signature(const MinisignSignature& signature, std::span<const uint8_t> signed_bytes,
                            const MinisignPublicKey& public_key) {
  if (!ed25519_verify(signature.ed25519_signature(), signed_bytes, public_key.key)) {
    throw UpdateError("the signature does not match the package");
  }
  const std::span<const uint8_t, kSignatureBytes> ed25519_signature = signature.ed25519_signature();
  // The global signature covers the 64 signature bytes followed by the comment, so neither can be
  // swapped without the key.
  std::vector<uint8_t> global_message(ed25519_signature.begin(), ed25519_signature.end());
  global_message.insert(global_message.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (!ed25519_verify(std::span<const uint8_t, kSignatureBytes>(signature.global_signature.data(), kSignatureBytes),
                      global_message, public_key.key)) {
    throw UpdateError("the signature's trusted comment does not match");
  }
  return signature.trusted_comment;
}

}  // namespace

std::string verify_minisign(std::span<const uint8_t> message, std::string_view base64_signature_file,
                            const MinisignPublicKey& public_key) {
  const MinisignSignature signature = parse_signature(base64_signature_file, public_key);
  // For the prehashed form, only the message's digest is passed to check_signature.
  if (!signature.prehashed) return check_signature(signature, message, public_key);
  return check_signature(signature, blake2b_512(message), public_key);
}

std::string verify_minisign_file(const std::filesystem::path& file, std::string_view base64_signature_file,
                                 const MinisignPublicKey& public_key, size_t max_plain_bytes) {
  // The signature is parsed before the file is opened, so a malformed one fails without reading
  // the package.
  const MinisignSignature signature = parse_signature(base64_signature_file, public_key);
  std::ifstream input(file, std::ios::binary);
  if (!input) throw UpdateError("cannot read the downloaded package " + file.string());
  // The package is read in pieces of 1 MiB.
  std::vector<uint8_t> buffer(size_t{1} << 20);
  auto read_piece = [&]() -> std::span<const uint8_t> {
    input.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
    // A short read at the end sets only failbit, not badbit, so it still yields its bytes. The
    // next read yields none and ends the loops.
    if (input.bad()) throw UpdateError("cannot read the downloaded package " + file.string());
    return {buffer.data(), static_cast<size_t>(input.gcount())};
  };
  if (!signature.prehashed) {
    std::vector<uint8_t> message;
    for (std::span<const uint8_t> piece = read_piece(); !piece.empty(); piece = read_piece()) {
      // The plain form must hold the whole message for Ed25519, so its size is bounded by
      // max_plain_bytes; the prehashed form below streams through the digest instead.
      if (message.size() + piece.size() > max_plain_bytes) throw UpdateError("the package is too large to verify");
      message.insert(message.end(), piece.begin(), piece.end());
    }
    return check_signature(signature, message, public_key);
  }
  Blake2b512 digest;
  for (std::span<const uint8_t> piece = read_piece(); !piece.empty(); piece = read_piece()) digest.update(piece);
  return check_signature(signature, digest.finish(), public_key);
}

}  // namespace maculon
