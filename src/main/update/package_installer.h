// Installs a verified release package. A package is downloaded straight into a file the installer
// provides, so that it is never held whole in memory. Where the package is the program itself, that
// file lies beside the running program and takes its place atomically, so that a restart runs the new
// version. On Windows the package is an installer: it is started and the application ends with status
// 0 for it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>

namespace maculon {

// A package on disk as it is downloaded; removed when dropped, unless it was installed.
class PackageFile {
 public:
  virtual ~PackageFile() = default;
  // Appends downloaded bytes; throws UpdateError when they cannot be written.
  virtual void append(std::span<const uint8_t> bytes) = 0;
  virtual const std::filesystem::path& path() const = 0;
};

class PackageInstaller {
 public:
  virtual ~PackageInstaller() = default;
  // A new, empty file for a package; throws UpdateError when none can be made.
  virtual std::unique_ptr<PackageFile> create_package_file() = 0;
  // Installs `package`, a complete and verified file from create_package_file(). Throws UpdateError
  // when it cannot be installed; the installed program is then unchanged.
  virtual void install(PackageFile& package) = 0;
};

// The installer of this platform for the program at `program`; `end_application` ends the process
// with status 0 where an installer takes over.
std::unique_ptr<PackageInstaller> create_package_installer(std::filesystem::path program,
                                                           std::function<void()> end_application);

}  // namespace maculon
