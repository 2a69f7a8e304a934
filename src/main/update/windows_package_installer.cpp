// On Windows the package is an installer: it is written to the temporary folder and started silently
// as an update (it waits for this program to end, replaces it and starts the new version), and the
// application ends at once with status 0.
#include <windows.h>
#include <shellapi.h>

#include <fstream>

#include "update/package_installer.h"
#include "update/update_error.h"

namespace maculon {
namespace {

constexpr const wchar_t* kInstallerSwitches = L"/S /UPDATE";

class InstallerStartingInstaller final : public PackageInstaller {
 public:
  explicit InstallerStartingInstaller(std::function<void()> end_application)
      : end_application_(std::move(end_application)) {}

  void install(std::span<const uint8_t> package) override {
    std::error_code error;
    const std::filesystem::path installer = std::filesystem::temp_directory_path(error) / "Maculon-update-setup.exe";
    if (error) throw UpdateError("no temporary folder for the installer: " + error.message());
    {
      std::ofstream file(installer, std::ios::binary | std::ios::trunc);
      file.write(reinterpret_cast<const char*>(package.data()), static_cast<std::streamsize>(package.size()));
      file.close();
      if (!file) throw UpdateError("cannot write the installer to " + installer.string());
    }
    const auto started = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", installer.c_str(), kInstallerSwitches, nullptr, SW_SHOWNORMAL));
    if (started <= 32) throw UpdateError("cannot start the installer (error " + std::to_string(started) + ")");
    end_application_();
  }

 private:
  std::function<void()> end_application_;
};

}  // namespace

std::unique_ptr<PackageInstaller> create_package_installer(std::filesystem::path,
                                                           std::function<void()> end_application) {
  return std::make_unique<InstallerStartingInstaller>(std::move(end_application));
}

}  // namespace maculon
