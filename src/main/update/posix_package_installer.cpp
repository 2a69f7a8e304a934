// Where the package is the program itself: it takes the running program's place on disk.
#include "update/atomic_file_replacement.h"
#include "update/package_installer.h"

namespace maculon {
namespace {

class ProgramReplacingInstaller final : public PackageInstaller {
 public:
  explicit ProgramReplacingInstaller(std::filesystem::path program) : program_(std::move(program)) {}
  void install(std::span<const uint8_t> package) override { replace_file_atomically(program_, package); }

 private:
  std::filesystem::path program_;
};

}  // namespace

std::unique_ptr<PackageInstaller> create_package_installer(std::filesystem::path program, std::function<void()>) {
  return std::make_unique<ProgramReplacingInstaller>(std::move(program));
}

}  // namespace maculon
