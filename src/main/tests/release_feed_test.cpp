#include "update/release_feed.h"

#include <gtest/gtest.h>

#include "update/update_error.h"

namespace maculon {
namespace {

TEST(ReleaseFeedTest, ReadsAFeedWithPlatforms) {
  const ReleaseFeed feed = parse_release_feed(R"({
    "version": "0.3.0", "notes": "Faster detection", "pub_date": "2025-05-01T10:00:00Z",
    "platforms": {
      "linux-x86_64": {"url": "https://downloads.example/maculon", "signature": "c2ln"},
      "windows-x86_64": {"url": "https://downloads.example/maculon-setup.exe", "signature": "d2lu"}
    }})");
  EXPECT_EQ(feed.version, "0.3.0");
  EXPECT_EQ(feed.notes, "Faster detection");
  EXPECT_EQ(feed.pub_date, "2025-05-01T10:00:00Z");
  EXPECT_EQ(feed.raw["platforms"].size(), 2u);
  const auto linux_package = feed.package_for("linux-x86_64");
  ASSERT_TRUE(linux_package);
  EXPECT_EQ(linux_package->url, "https://downloads.example/maculon");
  EXPECT_EQ(linux_package->signature, "c2ln");
  EXPECT_EQ(feed.package_for("windows-x86_64")->signature, "d2lu");
  EXPECT_FALSE(feed.package_for("darwin-aarch64"));
}

TEST(ReleaseFeedTest, ReadsNameForVersionAndATopLevelPackageForEveryPlatform) {
  const ReleaseFeed feed =
      parse_release_feed(R"({"name": "1.0.0-rc.1", "url": "https://downloads.example/p", "signature": "c2ln"})");
  EXPECT_EQ(feed.version, "1.0.0-rc.1");
  EXPECT_FALSE(feed.notes);
  EXPECT_FALSE(feed.pub_date);
  EXPECT_EQ(feed.package_for("linux-x86_64")->url, "https://downloads.example/p");
  EXPECT_EQ(feed.package_for("anything")->url, "https://downloads.example/p");
  EXPECT_EQ(parse_release_feed(R"({"version": "2.0.0", "name": "1.0.0"})").version, "2.0.0");
  EXPECT_EQ(parse_release_feed(R"({"version": null, "name": "1.0.0"})").version, "1.0.0");
}

TEST(ReleaseFeedTest, RefusesMalformedFeedsAndFieldsOfTheWrongType) {
  const char* refused[] = {
      "",
      "not json",
      "{\"version\": \"1.0.0\"",
      "[]",
      "\"1.0.0\"",
      "{}",
      R"({"notes": "no version"})",
      R"({"version": 3})",
      R"({"version": "3"})",
      R"({"version": "v1.0.0"})",
      R"({"version": "1.0.0", "notes": 5})",
      R"({"version": "1.0.0", "pub_date": {}})",
      R"({"version": "1.0.0", "platforms": []})",
      R"({"version": "1.0.0", "platforms": {"linux-x86_64": "https://x"}})",
      R"({"version": "1.0.0", "platforms": {"linux-x86_64": {"url": "https://x"}}})",
      R"({"version": "1.0.0", "platforms": {"linux-x86_64": {"url": 1, "signature": "c2ln"}}})",
      R"({"version": "1.0.0", "url": "https://x"})",
      R"({"version": "1.0.0", "url": "https://x", "signature": ["c2ln"]})",
  };
  for (const char* document : refused) EXPECT_THROW(parse_release_feed(document), UpdateError) << document;
}

TEST(ReleaseFeedTest, RefusesHugeAndDeeplyNestedDocuments) {
  std::string huge = R"({"version": "1.0.0", "notes": ")" + std::string(kMaxFeedBytes, 'x') + "\"}";
  EXPECT_THROW(parse_release_feed(huge), UpdateError);
  const std::string deep = R"({"version": "1.0.0", "extra": )" + std::string(100000, '[') +
                           std::string(100000, ']') + "}";
  EXPECT_THROW(parse_release_feed(deep), UpdateError);
  const std::string nested = R"({"version": "1.0.0", "extra": [[[{"a": [1]}]]]})";
  EXPECT_EQ(parse_release_feed(nested).raw["extra"][0][0][0]["a"][0], 1);
}

TEST(ReleaseFeedTest, NamesTheRunningTargetAsOsAndArchitecture) {
#if defined(__linux__) && defined(__x86_64__)
  EXPECT_EQ(running_target(), "linux-x86_64");
#else
  EXPECT_NE(running_target().find('-'), std::string::npos);
#endif
}

TEST(ReleaseFeedTest, TheSignaturesTrustedCommentNamesTheSignedVersion) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"version:0.3.0", "0.3.0"},
      {"timestamp:1700000000\tfile:maculon\tversion:1.0.0-rc.1+7", "1.0.0-rc.1+7"},
      {"file:maculon version:0.3.0 hashed", "0.3.0"},
      {"timestamp:1700000000\tfile:maculon\thashed", std::nullopt},  // minisign's own comment
      {"", std::nullopt},
      {"version:0.3.0 version:0.1.0", std::nullopt},  // which one?
      {"release version 0.3.0", std::nullopt},
      {"file:version:0.3.0", std::nullopt},
      {"version:", ""},
  };
  for (const auto& [comment, version] : cases) EXPECT_EQ(signed_release_version(comment), version) << comment;
}

}  // namespace
}  // namespace maculon
