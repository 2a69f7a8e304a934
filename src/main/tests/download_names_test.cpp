#include "download_names.h"

#include <gtest/gtest.h>

#include <set>

namespace maculon {
namespace {

TEST(DownloadNames, TakesTheFirstFreeNumberedName) {
  std::set<std::filesystem::path> taken;
  auto exists = [&](const std::filesystem::path& path) { return taken.contains(path); };
  const std::filesystem::path folder = "/home/ann/Downloads";
  EXPECT_EQ(free_download_path(folder, "maculon-analysis.csv", exists), folder / "maculon-analysis.csv");
  taken.insert(folder / "maculon-analysis.csv");
  EXPECT_EQ(free_download_path(folder, "maculon-analysis.csv", exists), folder / "maculon-analysis (1).csv");
  taken.insert(folder / "maculon-analysis (1).csv");
  EXPECT_EQ(free_download_path(folder, "maculon-analysis.csv", exists), folder / "maculon-analysis (2).csv");
  taken.insert(folder / "notes");
  EXPECT_EQ(free_download_path(folder, "notes", exists), folder / "notes (1)");
}

TEST(DownloadNames, SuggestedNamesCannotLeaveTheFolder) {
  const std::pair<const char*, const char*> cases[] = {
      {"maculon-analysis.csv", "maculon-analysis.csv"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"..\\evil.exe", "evil.exe"},
      {"..", "download"},
      {"", "download"},
      {"a\nb.csv", "ab.csv"},
  };
  for (const auto& [suggested, expected] : cases) EXPECT_EQ(safe_download_name(suggested), expected) << suggested;
}

}  // namespace
}  // namespace maculon
