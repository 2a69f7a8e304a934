/*
 * Drives the analysis-file commands through a command router as the page would, with the save and
 * open dialogs replaced by stubs that answer with a path the test sets beforehand. Each test gets
 * its own temporary folder, calls `start` to register the resource and analysis commands, and then
 * sends JSON commands whose outcome arrives through a callback. Writes go piece by piece to a
 * handle and land on disk only at commit, and reads come back in bounded base64 pieces. Free tests
 * at the end cover replacing a file whole and picking the startup file from the program arguments.
 */
#include "analysis_files/analysis_file_commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "bridge/resource_commands.h"
#include "update/base64.h"

namespace maculon {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes; a missing file yields an empty string.
std::string contents_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Base64 of the raw bytes, which is the form the write command takes its data in.
std::string base64_of(std::string_view text) {
  return encode_base64({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

class AnalysisFileCommandsTest : public ::testing::Test {
 protected:
  // The folder name carries the run's random seed and the test name, so tests and repeated runs
  // never share a folder.
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("maculon-analysis-files-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                           "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    router_.grant("main", {});
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Tests that give a startup file must pass it here, because the analysis commands take it only
  // at registration.
  void start(std::optional<fs::path> startup = std::nullopt) {
    add_resource_commands(router_, resources_);
    add_analysis_file_commands(router_, resources_,
                               {.dialogs = {.choose_save =
                                                [this](const SaveDialogTexts& texts, SavedFileKind kind) {
                                                  // Records each save request as "title|suggested
                                                  // name|kind" so a test can check exactly what the
                                                  // dialog was shown.
                                                  asked_.push_back(texts.title + "|" + texts.suggested_name + "|" +
                                                                   (kind == SavedFileKind::kAnalysis ? "analysis" : "image"));
                                                  // An empty `chosen_` stands for a cancelled dialog.
                                                  return chosen_;
                                                },
                                            .choose_open = [this](const std::string&) { return chosen_; }},
                                .restore_copy = folder_ / "data" / "restore.maculon",
                                .startup_file = std::move(startup)});
    // Granting is done again after registration, since `command_names` lists only the commands
    // added so far.
    router_.grant("main", router_.command_names());
  }

  // The router runs tasks inline, so the reply callback has run by the time dispatch returns; "no
  // reply" shows up only if it never fires.
  CommandOutcome call(const std::string& command, const Json& args = Json::object()) {
    CommandOutcome outcome{false, nullptr, "no reply"};
    router_.dispatch("main", Json{{"cmd", command}, {"args", args}}.dump(), [&](const CommandOutcome& o) { outcome = o; },
                     [](uint64_t, uint64_t, const Json&) {});
    return outcome;
  }

  // Fails the test, naming the command and its error, when the command is refused, but still
  // returns the result.
  Json result(const std::string& command, const Json& args = Json::object()) {
    const CommandOutcome outcome = call(command, args);
    EXPECT_TRUE(outcome.ok) << command << ": " << outcome.error;
    return outcome.result;
  }

  // Writes `pieces` to the file `handle` and puts it in place.
  void write(uint32_t handle, std::initializer_list<std::string_view> pieces) {
    for (std::string_view piece : pieces) result("analysis|write", {{"handle", handle}, {"data", base64_of(piece)}});
    result("analysis|commit", {{"handle", handle}});
  }

  // Steps by `piece` up to the reported size, so the last request may reach past the end. With
  // "0123456789" and pieces of 4, it asks for 4 bytes at offset 8 and gets the 2 that remain.
  std::string read_all(const Json& source, size_t piece) {
    std::string text;
    for (size_t offset = 0; offset < source["size"].get<size_t>(); offset += piece) {
      const Json answer = result("analysis|read", {{"handle", source["handle"]}, {"offset", offset}, {"length", piece}});
      const auto bytes = decode_base64(answer["data"].get<std::string>());
      text.append(bytes->begin(), bytes->end());
    }
    return text;
  }

  fs::path folder_;
  // Runs each task at once on the calling thread, which keeps dispatch synchronous.
  CommandRouter router_{[](std::function<void()> task) { task(); }};
  std::shared_ptr<ResourceTable> resources_ = std::make_shared<ResourceTable>();
  std::optional<fs::path> chosen_;
  std::vector<std::string> asked_;
};

// "beside" names a sibling of the saved file with the same stem and the given extension, here
// blot-annotated.txt.
TEST_F(AnalysisFileCommandsTest, SavesThroughTheDialogInPiecesWithTheSettingsBesideAndReplacesWhole) {
  start();
  chosen_ = folder_ / "blot-annotated.png";
  const Json saved = result("analysis|choose_save", {{"title", "Export"}, {"suggestedName", "blot-annotated.png"}, {"kind", "image"}});
  EXPECT_EQ(asked_, std::vector<std::string>{"Export|blot-annotated.png|image"});
  EXPECT_EQ(saved["name"], "blot-annotated.png");
  const Json beside = result("analysis|beside", {{"handle", saved["handle"]}, {"extension", ".txt"}});
  write(saved["handle"].get<uint32_t>(), {"\x89PNG", "rest"});
  write(beside["handle"].get<uint32_t>(), {"Image: blot.png\n"});
  EXPECT_EQ(contents_of(folder_ / "blot-annotated.png"), "\x89PNGrest");
  EXPECT_EQ(contents_of(folder_ / "blot-annotated.txt"), "Image: blot.png\n");

  // A second save over the same file replaces it whole and leaves nothing else in the folder.
  const Json again = result("analysis|choose_save", {{"title", "Export"}, {"suggestedName", "x.png"}, {"kind", "image"}});
  write(again["handle"].get<uint32_t>(), {"new"});
  EXPECT_EQ(contents_of(folder_ / "blot-annotated.png"), "new");
  // Two entries, the image and its text file, so the earlier save left no temporary files behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2);
}

TEST_F(AnalysisFileCommandsTest, ACancelledDialogGivesNull) {
  start();
  // With `chosen_` empty, both dialogs answer null instead of a handle.
  EXPECT_TRUE(result("analysis|choose_save", {{"title", "t"}, {"suggestedName", "a.maculon"}, {"kind", "analysis"}}).is_null());
  EXPECT_TRUE(result("analysis|choose_open", {{"title", "t"}}).is_null());
}

TEST_F(AnalysisFileCommandsTest, OpensTheChosenFileForReadingInPieces) {
  start();
  chosen_ = folder_ / "blot.maculon";
  std::ofstream(*chosen_, std::ios::binary) << "PK\x03\x04 an analysis of eleven pieces";
  const Json source = result("analysis|choose_open", {{"title", "Open"}});
  EXPECT_EQ(source["name"], "blot.maculon");
  // Pieces of 3 do not divide the file's length, so the last read is a short one.
  EXPECT_EQ(read_all(source, 3), contents_of(*chosen_));
  EXPECT_TRUE(call("plugin:resources|close", {{"rid", source["handle"]}}).ok);
  // Once the resource is closed, its handle no longer reads.
  EXPECT_FALSE(call("analysis|read", {{"handle", source["handle"]}, {"offset", 0}, {"length", 3}}).ok);
}

TEST_F(AnalysisFileCommandsTest, KeepsTheRestoreCopyInTheDataFolderUntilDiscarded) {
  start();
  // Nothing is returned before any restore copy has been written.
  EXPECT_TRUE(result("analysis|autosave_source").is_null());
  write(result("analysis|autosave_target")["handle"].get<uint32_t>(), {"first"});
  // The second commit replaces the first copy whole rather than appending to it.
  write(result("analysis|autosave_target")["handle"].get<uint32_t>(), {"second ", "copy"});
  const Json source = result("analysis|autosave_source");
  EXPECT_EQ(read_all(source, 4), "second copy");
  result("analysis|autosave_discard");
  EXPECT_TRUE(result("analysis|autosave_source").is_null());
  // Discarding removes the file from the data folder, not just the handle.
  EXPECT_FALSE(fs::exists(folder_ / "data" / "restore.maculon"));
}

TEST_F(AnalysisFileCommandsTest, HandsTheStartupFileOverOnce) {
  const fs::path file = folder_ / "given.MACULON";
  std::ofstream(file, std::ios::binary) << "given";
  start(file);
  const Json source = result("analysis|startup_file");
  EXPECT_EQ(source["name"], "given.MACULON");
  EXPECT_EQ(read_all(source, 100), "given");
  // The startup file is handed out once; asking again gives null.
  EXPECT_TRUE(result("analysis|startup_file").is_null());
}

TEST_F(AnalysisFileCommandsTest, RefusesBadArgumentsAndWritesNothing) {
  start();
  chosen_ = folder_ / "a.maculon";
  const Json saved = result("analysis|choose_save", {{"title", "t"}, {"suggestedName", "a.maculon"}, {"kind", "analysis"}});
  const Json handle = saved["handle"];
  // In order: an unknown kind, extensions that hold path separators, data that is not base64, an
  // unknown handle, a read on a handle opened for saving, and a handle given as a string.
  const std::vector<std::pair<std::string, Json>> refused = {
      {"analysis|choose_save", {{"title", "t"}, {"suggestedName", "a"}, {"kind", "script"}}},
      {"analysis|beside", {{"handle", handle}, {"extension", "/../../etc/passwd"}}},
      {"analysis|beside", {{"handle", handle}, {"extension", ".t/xt"}}},
      {"analysis|write", {{"handle", handle}, {"data", "not base64!"}}},
      {"analysis|write", {{"handle", 999}, {"data", base64_of("x")}}},
      {"analysis|read", {{"handle", handle}, {"offset", 0}, {"length", 3}}},
      {"analysis|commit", {{"handle", "1"}}},
  };
  for (const auto& [command, args] : refused) EXPECT_FALSE(call(command, args).ok) << command << " " << args.dump();
  // No commit succeeded, so the chosen file never appeared.
  EXPECT_FALSE(fs::exists(folder_ / "a.maculon"));

  std::ofstream(folder_ / "b.maculon", std::ios::binary) << "0123456789";
  chosen_ = folder_ / "b.maculon";
  const Json source = result("analysis|choose_open", {{"title", "t"}});
  // An offset one past the end of a 10-byte file is refused, not clipped.
  EXPECT_FALSE(call("analysis|read", {{"handle", source["handle"]}, {"offset", 11}, {"length", 1}}).ok);
  EXPECT_FALSE(call("analysis|read", {{"handle", source["handle"]}, {"offset", 0}, {"length", kMaxReadPieceBytes + 1}}).ok);
  // The refused reads leave the handle usable.
  EXPECT_EQ(read_all(source, 4), "0123456789");
}

// With the target a non-empty folder, the replacement throws, leaves the folder and its content in
// place, and leaves nothing new beside it; missing parent folders are created for a new target.
TEST(ReplaceFileWholeTest, LeavesTheTargetAndNoPartialFileWhenItCannotBePutInPlace) {
  const fs::path folder = fs::temp_directory_path() / "maculon-replace-whole-test";
  fs::remove_all(folder);
  fs::create_directories(folder / "target-is-a-folder" / "inside");
  const uint8_t bytes[] = {1, 2, 3};
  EXPECT_THROW(replace_file_whole(folder / "target-is-a-folder", bytes), CommandError);
  EXPECT_TRUE(fs::is_directory(folder / "target-is-a-folder" / "inside"));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  replace_file_whole(folder / "new" / "folder" / "file", bytes);
  EXPECT_EQ(contents_of(folder / "new" / "folder" / "file"), "\x01\x02\x03");
  fs::remove_all(folder);
}

// The first argument whose extension is .maculon in any letter case wins. "--open=x.maculon" is
// not taken, and ".maculon" has an empty extension as a file name, so neither is chosen.
TEST(StartupAnalysisFileTest, IsTheFirstArgumentNamingAnAnalysisFile) {
  const std::vector<std::pair<std::vector<fs::path>, std::optional<fs::path>>> cases = {
      {{}, std::nullopt},
      {{"--automation"}, std::nullopt},
      {{"--automation", "/data/blot 3.maculon"}, fs::path("/data/blot 3.maculon")},
      {{"scan.png", "B.MACULON", "c.maculon"}, fs::path("B.MACULON")},
      {{"--open=x.maculon", ".maculon"}, std::nullopt},
      {{fs::path(u8"/data/印跡 Blöt.Maculon")}, fs::path(u8"/data/印跡 Blöt.Maculon")},
  };
  for (const auto& [arguments, expected] : cases) {
    // Labels a failing case with its last argument.
    EXPECT_EQ(startup_analysis_file(arguments), expected) << (arguments.empty() ? fs::path() : arguments.back());
  }
}

}  // namespace
}  // namespace maculon
