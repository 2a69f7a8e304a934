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

TEST(DownloadNames, SuggestedNamesFollowTheRulesOfWindows) {
  const std::pair<const char*, const char*> cases[] = {
      {"CON", "_CON"},
      {"con.csv", "_con.csv"},
      {"Nul.tar.gz", "_Nul.tar.gz"},
      {"aux .txt", "_aux .txt"},
      {"COM1.csv", "_COM1.csv"},
      {"lpt9", "_lpt9"},
      {"COM\u00b9.txt", "_COM\u00b9.txt"},
      {"CONOUT$", "_CONOUT$"},
      {"COM0.csv", "COM0.csv"},
      {"COM10.csv", "COM10.csv"},
      {"console.csv", "console.csv"},
      {"nul-results.csv", "nul-results.csv"},
      {"results.csv. . ", "results.csv"},
      {"CON. ", "_CON"},
      {"a<b>c:d\"e|f?g*h.csv", "a_b_c_d_e_f_g_h.csv"},
      {"...", "download"},
      {" . ", "download"},
  };
  for (const auto& [suggested, expected] : cases) EXPECT_EQ(safe_download_name(suggested), expected) << suggested;
}

}  // namespace
}  // namespace maculon
