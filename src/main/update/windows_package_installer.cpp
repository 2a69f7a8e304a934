// On Windows the package is an installer: it is downloaded into the temporary folder and started silently
// as an update (it waits for this program to end, replaces it and starts the new version), and the
// application ends at once with status 0.
#include <windows.h>
#include <shellapi.h>

#include <fstream>
#include <string>

#include "update/package_installer.h"
#include "update/update_error.h"

namespace maculon {
namespace {

constexpr const wchar_t* kInstallerSwitches = L"/S /UPDATE";

class InstallerFile final : public PackageFile {
 public:
  InstallerFile() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) throw UpdateError("no temporary folder for the installer: " + error.message());
    path_ = folder / ("Maculon-update-setup-" + std::to_string(GetCurrentProcessId()) + ".exe");
    file_.open(path_, std::ios::binary | std::ios::trunc);
    if (!file_) throw UpdateError("cannot write the installer to " + path_.string());
  }
  ~InstallerFile() override {
    file_.close();
    if (!started_) {
      std::error_code ignored;
      std::filesystem::remove(path_, ignored);
    }
  }

  void append(std::span<const uint8_t> bytes) override {
    file_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file_.flush();  // the package is verified from the file before it is started
    if (!file_) throw UpdateError("cannot write the installer to " + path_.string());
  }
  const std::filesystem::path& path() const override { return path_; }

  void start() {
    file_.close();
    if (!file_) throw UpdateError("cannot write the installer to " + path_.string());
    const auto started = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", path_.c_str(), kInstallerSwitches, nullptr, SW_SHOWNORMAL));
    if (started <= 32) throw UpdateError("cannot start the installer (error " + std::to_string(started) + ")");
    started_ = true;
  }

 private:
  std::filesystem::path path_;
  std::ofstream file_;
  bool started_ = false;
};

class InstallerStartingInstaller final : public PackageInstaller {
 public:
  explicit InstallerStartingInstaller(std::function<void()> end_application)
      : end_application_(std::move(end_application)) {}

  std::unique_ptr<PackageFile> create_package_file() override { return std::make_unique<InstallerFile>(); }

  void install(PackageFile& package) override {
    auto* installer = dynamic_cast<InstallerFile*>(&package);
    if (installer == nullptr) throw UpdateError("the package was not downloaded for this installer");
    installer->start();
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
