#include "bridge/resource_commands.h"

#include <gtest/gtest.h>

namespace maculon {
namespace {

struct Kept final : Resource {};

TEST(ResourceCommandsTest, CloseForgetsAResourceOnceAndRefusesIdsThatAreNotResourceIds) {
  CommandRouter router([](std::function<void()> task) { task(); });
  router.grant("main", {"plugin:resources|close"});
  auto resources = std::make_shared<ResourceTable>();
  add_resource_commands(router, resources);
  const uint32_t rid = resources->add(std::make_shared<Kept>());
  ASSERT_TRUE(resources->get<Kept>(rid));

  auto close = [&](const std::string& args) {
    CommandOutcome outcome{false, nullptr, "no reply"};
    router.dispatch("main", R"({"cmd":"plugin:resources|close","args":)" + args + "}",
                    [&](const CommandOutcome& o) { outcome = o; }, [](uint64_t, uint64_t, const Json&) {});
    return outcome;
  };
  for (const char* refused : {"{}", R"({"rid":"1"})", R"({"rid":-1})", R"({"rid":1.5})", R"({"rid":4294967296})"}) {
    EXPECT_FALSE(close(refused).ok) << refused;
  }
  EXPECT_TRUE(resources->get<Kept>(rid));
  EXPECT_TRUE(close(R"({"rid":)" + std::to_string(rid) + "}").ok);
  EXPECT_FALSE(resources->get<Kept>(rid));
  EXPECT_FALSE(close(R"({"rid":)" + std::to_string(rid) + "}").ok);
}

}  // namespace
}  // namespace maculon
