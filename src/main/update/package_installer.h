// Installs a verified release package. Where the package is the program itself, it replaces the
// running program's file atomically and returns, so that a restart runs the new version. On Windows
// the package is an installer: it is started and the application ends with status 0 for it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>

namespace maculon {

class PackageInstaller {
 public:
  virtual ~PackageInstaller() = default;
  // Throws UpdateError when the package cannot be installed; the installed program is then unchanged.
  virtual void install(std::span<const uint8_t> package) = 0;
};

// The installer of this platform for the program at `program`; `end_application` ends the process
// with status 0 where an installer takes over.
std::unique_ptr<PackageInstaller> create_package_installer(std::filesystem::path program,
                                                           std::function<void()> end_application);

}  // namespace maculon
