/*
 * Encodes three bytes at a time into four characters. Decodes by collecting six bits per character
 * and taking a byte whenever eight are held.
 */
#include "update/base64.h"

#include <algorithm>

namespace maculon {
namespace {

// Returns -1 for any character outside the alphabet, '=' included, which makes decode_base64
// refuse it.
int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string encode_base64(std::span<const uint8_t> bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t count = std::min<size_t>(3, bytes.size() - i);
    uint32_t group = 0;
    for (size_t k = 0; k < 3; ++k) group = (group << 8) | (k < count ? bytes[i + k] : 0u);
    // With count bytes present, count + 1 characters carry data and the rest are '='. For the
    // single byte 0x4D the group is 0x4D0000, giving "TQ==".
    for (size_t k = 0; k < 4; ++k) text += k <= count ? kAlphabet[(group >> (18 - 6 * k)) & 63] : '=';
  }
  return text;
}

std::optional<std::vector<uint8_t>> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  const std::string_view digits = text.substr(0, text.size() - padding);
  std::vector<uint8_t> bytes;
  bytes.reserve(digits.size() * 3 / 4);
  uint32_t accumulator = 0;
  int bits = 0;
  for (char c : digits) {
    const int value = sextet(c);
    if (value < 0) return std::nullopt;
    accumulator = (accumulator << 6) | static_cast<uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<uint8_t>(accumulator >> bits));
      // Keeps only the bits not yet output, at most four. For "TR==" this leaves 1, which the
      // check below refuses.
      accumulator &= (1u << bits) - 1;
    }
  }
  // What is left over must be padding bits of zero.
  if (accumulator != 0) return std::nullopt;
  return bytes;
}

}  // namespace maculon
