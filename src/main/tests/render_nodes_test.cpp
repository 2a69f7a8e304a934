#include "platform/gtk/render_nodes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace maculon {
namespace {

namespace fs = std::filesystem;

class RenderNodes : public testing::Test {
 protected:
  void SetUp() override {
    devices_ = fs::temp_directory_path() /
               ("maculon-dri-" + std::to_string(getpid()) + "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(devices_);
    fs::create_directories(devices_);
  }
  void TearDown() override { fs::remove_all(devices_); }
  void add(const char* name) { std::ofstream(devices_ / name).put('\0'); }

  fs::path devices_;
};

TEST_F(RenderNodes, AreFoundAmongTheDevices) {
  add("card0");
  EXPECT_FALSE(has_render_node(devices_)) << "a display device alone is no render node";
  add("renderD128");
  EXPECT_TRUE(has_render_node(devices_));
}

TEST_F(RenderNodes, AreAbsentWithoutTheDeviceFolder) {
  EXPECT_FALSE(has_render_node(devices_ / "missing"));
  EXPECT_FALSE(has_render_node(devices_)) << "an empty folder";
}

}  // namespace
}  // namespace maculon
