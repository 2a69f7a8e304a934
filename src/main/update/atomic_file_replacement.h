// Replaces a file so that readers see either the old or the new bytes in full, never a mixture, and
// an interrupted replacement leaves the old file as it was.
#pragma once
#include <cstdint>
#include <filesystem>
#include <span>

#include "update/package_installer.h"

namespace maculon {

// The new contents of `target`, written to a file of their own beside it.
class ReplacementFile final : public PackageFile {
 public:
  // Creates the empty file; throws UpdateError when `target` does not exist or nothing can be created
  // beside it.
  explicit ReplacementFile(std::filesystem::path target);
  ~ReplacementFile() override;  // removes the file unless it took the target's place
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  void append(std::span<const uint8_t> bytes) override;
  const std::filesystem::path& path() const override { return path_; }

  // Gives the file the target's permissions, flushes it to disk and renames it over the target. Throws
  // UpdateError, leaving the target untouched, when any step before the rename fails.
  void replace_target();

 private:
  std::filesystem::path target_;
  std::filesystem::path path_;
  int fd_ = -1;
  unsigned permissions_ = 0;
  bool replaced_ = false;
};

}  // namespace maculon
