// The SHA-256 of a file's bytes as analysis files record it: 64 lower-case hexadecimal digits.
#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace cli {

std::string sha256_hex(std::span<const uint8_t> bytes);

}  // namespace cli
