// Base64 with the standard alphabet and padding, decoded strictly: a text that is not the canonical
// encoding of some bytes is refused.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace maculon {

std::string encode_base64(std::span<const uint8_t> bytes);
std::optional<std::vector<uint8_t>> decode_base64(std::string_view text);

}  // namespace maculon
