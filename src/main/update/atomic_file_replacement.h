// Replaces a file so that readers see either the old or the new bytes in full, never a mixture, and
// an interrupted replacement leaves the old file as it was.
#pragma once
#include <cstdint>
#include <filesystem>
#include <span>

namespace maculon {

// Writes `bytes` to a new file beside `target` with the target's permissions, flushes it to disk and
// renames it over `target`. Throws UpdateError, leaving `target` untouched and no new file behind, when
// any step before the rename fails.
void replace_file_atomically(const std::filesystem::path& target, std::span<const uint8_t> bytes);

}  // namespace maculon
