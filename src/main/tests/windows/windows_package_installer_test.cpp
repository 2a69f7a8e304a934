#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "update/package_installer.h"

namespace maculon {
namespace {

std::string read_text(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(WindowsPackageInstaller, StartsTheVerifiedInstallerSilentlyAsAnUpdateAndEndsTheApplication) {
  const std::string installer = read_text(STAND_IN_INSTALLER);
  ASSERT_FALSE(installer.empty());
  bool ended = false;
  const std::unique_ptr<PackageInstaller> package_installer = create_package_installer({}, [&] { ended = true; });
  const std::unique_ptr<PackageFile> package = package_installer->create_package_file();
  package->append({reinterpret_cast<const uint8_t*>(installer.data()), installer.size()});
  const std::filesystem::path written = package->path();
  const std::filesystem::path arguments = written.string() + ".arguments";
  // Removed first so a record from an earlier run cannot pass the final check.
  std::filesystem::remove(arguments);
  package_installer->install(*package);

  EXPECT_TRUE(ended);
  EXPECT_EQ(read_text(written), installer);
  for (int i = 0; i < 100 && !std::filesystem::exists(arguments); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the stand-in finish writing
  EXPECT_EQ(read_text(arguments), "/S /UPDATE");
}

}  // namespace
}  // namespace maculon
