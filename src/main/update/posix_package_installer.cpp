// Where the package is the program itself: it is downloaded beside the running program and takes its
// place on disk.
#include "update/atomic_file_replacement.h"
#include "update/package_installer.h"
#include "update/update_error.h"

namespace maculon {
namespace {

class ProgramReplacingInstaller final : public PackageInstaller {
 public:
  explicit ProgramReplacingInstaller(std::filesystem::path program) : program_(std::move(program)) {}

  std::unique_ptr<PackageFile> create_package_file() override { return std::make_unique<ReplacementFile>(program_); }

  void install(PackageFile& package) override {
    auto* replacement = dynamic_cast<ReplacementFile*>(&package);
    if (replacement == nullptr) throw UpdateError("the package was not downloaded for this installer");
    replacement->replace_target();
  }

 private:
  std::filesystem::path program_;
};

}  // namespace

std::unique_ptr<PackageInstaller> create_package_installer(std::filesystem::path program, std::function<void()>) {
  return std::make_unique<ProgramReplacingInstaller>(std::move(program));
}

}  // namespace maculon
