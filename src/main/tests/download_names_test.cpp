/*
 * Tests the naming of saved downloads. safe_download_name reduces a suggested name to one safe
 * file name. free_download_path adds " (n)" until a given predicate reports the name free.
 * path_taken_on_disk answers that predicate from the disk, and gives no answer when a path cannot
 * be examined. Later tests check length limits, Windows naming rules and the case of a folder that
 * cannot be examined.
 */
#include "download_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <set>

namespace maculon {
namespace {

TEST(DownloadNames, TakesTheFirstFreeNumberedName) {
  std::set<std::filesystem::path> taken;
  // The predicate is passed in, so the numbering is tested without touching the disk.
  auto exists = [&](const std::filesystem::path& path) { return taken.contains(path); };
  const std::filesystem::path folder = "/home/ann/Downloads";
  EXPECT_EQ(free_download_path(folder, "maculon-analysis.csv", exists), folder / "maculon-analysis.csv");
  taken.insert(folder / "maculon-analysis.csv");
  // The number goes before the extension; a name without one gets it at the end, as "notes (1)"
  // shows.
  EXPECT_EQ(free_download_path(folder, "maculon-analysis.csv", exists), folder / "maculon-analysis (1).csv");
  taken.insert(folder / "maculon-analysis (1).csv");
  EXPECT_EQ(free_download_path(folder, "maculon-analysis.csv", exists), folder / "maculon-analysis (2).csv");
  taken.insert(folder / "notes");
  EXPECT_EQ(free_download_path(folder, "notes", exists), folder / "notes (1)");
}

TEST(DownloadNames, SuggestedNamesCannotLeaveTheFolder) {
  // Only the last path component survives, with leading dots dropped. A backslash counts as a
  // separator, control characters are removed, multibyte UTF-8 is kept, and a name that ends up
  // empty becomes "download".
  const std::pair<const char*, const char*> cases[] = {
      {"maculon-analysis.csv", "maculon-analysis.csv"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"..\\evil.exe", "evil.exe"},
      {"..", "download"},
      {"", "download"},
      {"a\nb.csv", "ab.csv"},
      {"a\r\nb\t.csv", "ab.csv"},
      {"\xc2\x85report\xc2\x9f.csv", "report.csv"},  // C1 controls
      {"\xe5\xa0\xb1\xe5\x91\x8a.csv", "\xe5\xa0\xb1\xe5\x91\x8a.csv"},
      {"\r\n", "download"},
  };
  for (const auto& [suggested, expected] : cases) EXPECT_EQ(safe_download_name(suggested), expected) << suggested;
}

// Only the length implied by each lead byte is checked, not the continuation bytes. For example, a
// name ending in the first two bytes of a three-byte character has its lead byte at size - 2 and
// needs 3 bytes, so the check returns false.
bool is_whole_utf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    if (i + length > text.size()) return false;
    i += length;
  }
  return true;
}

TEST(DownloadNames, LongNamesAreCutToTheFileSystemsLimitKeepingTheExtensionAndWholeCharacters) {
  const std::string chinese = "\xe5\xa0\xb1";  // three bytes
  struct Case {
    std::string suggested;
    std::string extension;
  };
  // The fourth case puts one ASCII byte before the three-byte characters, so a cut falls at a
  // different place within a character than in the third case.
  const Case cases[] = {
      {std::string(256, 'a') + ".csv", ".csv"},
      {std::string(1000, 'a') + ".csv", ".csv"},
      {[&] { std::string s; for (int i = 0; i < 100; ++i) s += chinese; return s; }() + ".csv", ".csv"},
      {"x" + [&] { std::string s; for (int i = 0; i < 100; ++i) s += chinese; return s; }() + ".png", ".png"},
      {std::string(300, 'b'), ""},
      {"a." + std::string(300, 'c'), ""},  // too long to be an extension
  };
  for (const Case& c : cases) {
    const std::string name = safe_download_name(c.suggested);
    EXPECT_LE(name.size(), kMaxFileNameBytes) << c.suggested;
    // Up to 3 bytes below the limit are allowed, because the cut may stop short to avoid splitting
    // a character.
    EXPECT_GE(name.size(), kMaxFileNameBytes - 3) << c.suggested;
    EXPECT_TRUE(name.ends_with(c.extension)) << name;
    EXPECT_TRUE(is_whole_utf8(name)) << name;
    // The first byte survives, so the cut takes bytes from the end of the stem, not from its
    // start.
    EXPECT_EQ(name.substr(0, 1), c.suggested.substr(0, 1));

    // The numbered names beside it fit as well.
    std::set<std::filesystem::path> taken{std::filesystem::path("/d") / std::u8string(name.begin(), name.end())};
    // Numbers 1 to 11 include the longer two-digit suffix " (10)", so every numbered name must
    // still be shortened enough to fit.
    for (int n = 1; n < 12; ++n) {
      const auto next = free_download_path("/d", name, [&](const auto& path) { return taken.contains(path); });
      ASSERT_TRUE(next);
      const std::u8string utf8 = next->filename().u8string();
      const std::string file_name(utf8.begin(), utf8.end());
      EXPECT_LE(file_name.size(), kMaxFileNameBytes);
      EXPECT_TRUE(file_name.ends_with(" (" + std::to_string(n) + ")" + c.extension)) << file_name;
      EXPECT_TRUE(is_whole_utf8(file_name)) << file_name;
      taken.insert(*next);
    }
  }
}

TEST(DownloadNames, AFolderThatCannotBeExaminedGivesNoPathInsteadOfThrowing) {
  const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / ("downloads-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::error_code no_links;
  // The link is named "loop" and points to "loop", so it resolves to itself and any path through
  // it fails with a loop error. The error_code overload reports failure instead of throwing.
  std::filesystem::create_directory_symlink("loop", folder / "loop", no_links);
  if (no_links) GTEST_SKIP() << "this system makes no symbolic links: " << no_links.message();
  std::ofstream(folder / "kept.csv") << "x";

  // The result is true when the name exists, false when it is free, and nullopt when the path
  // cannot be examined.
  EXPECT_EQ(path_taken_on_disk(folder / "kept.csv"), true);
  EXPECT_EQ(path_taken_on_disk(folder / "free.csv"), false);
  EXPECT_EQ(path_taken_on_disk(folder / "loop" / "x.csv"), std::nullopt);  // a link loop
  EXPECT_EQ(path_taken_on_disk(folder / std::string(256, 'a')), std::nullopt);  // a name too long
  // When the check gives no answer, free_download_path gives none either, rather than picking a
  // name.
  EXPECT_EQ(free_download_path(folder / "loop", "x.csv", path_taken_on_disk), std::nullopt);
  EXPECT_EQ(free_download_path(folder, "kept.csv", path_taken_on_disk), folder / "kept (1).csv");
  std::filesystem::remove_all(folder);
}

TEST(DownloadNames, SuggestedNamesFollowTheRulesOfWindows) {
  // Reserved device names get a leading "_", even with an extension or a space before it. Near
  // misses such as COM0, COM10 and longer words stay as they are. Trailing dots and spaces are
  // trimmed, and characters Windows forbids become "_". "CON. " shows that trimming comes first:
  // it becomes "CON", which is reserved, so the result is "_CON".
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
