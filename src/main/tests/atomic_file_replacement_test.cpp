/*
 * Tests ReplacementFile, which collects new bytes in a file beside a target and then renames that
 * file over the target. Each test starts from a fresh folder under the test temporary directory
 * that holds one program file with a fixed mode. The replace helper writes text in two appends and
 * then replaces the target. entries_in_folder shows whether a temporary file was left behind. The
 * cases cover success (content, mode and a new inode), a reader that opened the old file first, a
 * read-only folder, a write cut short by a file-size limit, a directory in the target's place, an
 * object dropped without replacing, and a missing target.
 */
#include "update/atomic_file_replacement.h"

#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/update_fixtures.h"
#include "update/update_error.h"

namespace maculon {
namespace {

namespace fs = std::filesystem;

class AtomicFileReplacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps separate test processes out of each other's folders, and remove_all
    // clears whatever an earlier run left under the same name.
    folder = fs::path(::testing::TempDir()) / ("replacement-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    program = folder / "maculon";
    test::write_bytes(program, "old program");
    // A mode other than the default lets the first test check that the replacement takes over the
    // old file's permissions.
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  }
  void TearDown() override {
    // Write access comes back first because one test leaves the folder read-only, and remove_all
    // could not delete its entries without it.
    fs::permissions(folder, fs::perms::owner_all);
    fs::remove_all(folder);
  }

  // The span borrows the string's storage, so the string must outlive it; in replace the substr
  // temporaries last until the end of each append call.
  static std::span<const uint8_t> bytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
  }
  // Writes `text` beside `target` in two pieces and puts it in the target's place.
  static void replace(const fs::path& target, const std::string& text) {
    // Splitting at size / 2 checks that appends accumulate: "new program" (11 bytes) goes in as 5
    // bytes and then 6.
    ReplacementFile file(target);
    file.append(bytes(text.substr(0, text.size() / 2)));
    file.append(bytes(text.substr(text.size() / 2)));
    file.replace_target();
  }
  // Only the program belongs in the folder, so any count above 1 means a temporary file was left
  // behind.
  size_t entries_in_folder() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }

  fs::path folder;
  fs::path program;
};

TEST_F(AtomicFileReplacementTest, PutsTheNewBytesInPlaceWithTheOldPermissionsAndLeavesNothingBehind) {
  // About 100000 bytes replace the 11-byte old content, so the new file is much larger than the
  // one it replaces.
  const std::string new_program = "new program" + std::string(100000, '\x7f');
  struct stat before;
  ASSERT_EQ(::stat(program.c_str(), &before), 0);
  replace(program, new_program);
  EXPECT_EQ(test::read_text(program), new_program);
  EXPECT_EQ(fs::status(program).permissions(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  struct stat after;
  ASSERT_EQ(::stat(program.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file renamed over the old, not the old one rewritten
  // One entry means the temporary file was consumed by the rename.
  EXPECT_EQ(entries_in_folder(), 1u);
}

TEST_F(AtomicFileReplacementTest, AnOpenCopyOfTheOldProgramKeepsItsBytes) {
  // A running program keeps its file open; it must not see the new bytes.
  std::ifstream running(program, std::ios::binary);
  // The stream was opened before the rename, so it still reads the old inode; the rename only
  // changes which file the name points to.
  replace(program, "new program");
  std::string seen((std::istreambuf_iterator<char>(running)), std::istreambuf_iterator<char>());
  EXPECT_EQ(seen, "old program");
}

TEST_F(AtomicFileReplacementTest, FailsWithoutTouchingTheProgramWhenItsFolderIsNotWritable) {
  // The superuser ignores folder permissions, so the replacement would succeed and the test would
  // prove nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes into any folder";
  // With read and search permission only, the program can still be read, but no new entry such as
  // the temporary file can be created.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_THROW(replace(program, "new program"), UpdateError);
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_EQ(test::read_text(program), "old program");
  EXPECT_EQ(entries_in_folder(), 1u);
}

TEST_F(AtomicFileReplacementTest, FailsWithoutTouchingTheProgramWhenTheNewBytesCannotBeWritten) {
  // A file-size limit makes the write fail part-way, as a full disk would.
  struct rlimit limit;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  // Going past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process; ignoring it
  // makes the write return an error instead.
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = limit;
  // Only the soft limit is lowered, so it can be raised back to the saved value without
  // privileges; 4096 bytes is far below the 100000 written.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  EXPECT_THROW(replace(program, std::string(100000, 'n')), UpdateError);
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, previous_handler);
  EXPECT_EQ(test::read_text(program), "old program");
  EXPECT_EQ(entries_in_folder(), 1u);
}

TEST_F(AtomicFileReplacementTest, FailsWhenTheNewFileCannotTakeThePlaceOfTheOld) {
  const fs::path occupied = folder / "occupied";
  // A non-empty directory sits in the target's place, so renaming a file over it fails.
  fs::create_directories(occupied / "inside");
  EXPECT_THROW(replace(occupied, "new program"), UpdateError);
  EXPECT_TRUE(fs::is_directory(occupied / "inside"));
  // The two entries are the program and the occupied directory; no temporary file is left.
  EXPECT_EQ(entries_in_folder(), 2u);
}

TEST_F(AtomicFileReplacementTest, ANewFileDroppedUnusedLeavesNothingBehind) {
  {
    // The object goes out of scope at the closing brace without replace_target, and its
    // destruction must remove the half-written file.
    ReplacementFile file(program);
    file.append(bytes("half a program"));
    EXPECT_EQ(file.path().parent_path(), folder);  // beside the program, so that the rename is atomic
    // The two entries are the program and the temporary file.
    EXPECT_EQ(entries_in_folder(), 2u);
  }
  EXPECT_EQ(test::read_text(program), "old program");
  EXPECT_EQ(entries_in_folder(), 1u);
}

TEST_F(AtomicFileReplacementTest, FailsWhenThereIsNoProgramToReplace) {
  // The missing target leaves no temporary file and nothing new in the folder.
  EXPECT_THROW(replace(folder / "missing", "new program"), UpdateError);
  EXPECT_EQ(entries_in_folder(), 1u);
}

}  // namespace
}  // namespace maculon
