// Brotli decompression (RFC 7932) of the embedded assets, where the build stores them compressed.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace maculon {

// Nothing when the bytes are not one complete valid stream.
std::optional<std::string> brotli_decompress(std::span<const uint8_t> compressed);

}  // namespace maculon
