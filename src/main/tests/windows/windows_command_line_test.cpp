#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace maculon {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Starts `program` with the wide command line's `arguments` after its own name and waits for its end.
bool run(const fs::path& program, const std::wstring& arguments) {
  std::wstring command_line = L"\"" + program.wstring() + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return false;
  }
  WaitForSingleObject(process.hProcess, 60'000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

// The file the stand-in's page received when started with `arguments` after its own name.
std::string received_when_started_with(const std::wstring& arguments) {
  const fs::path stand_in = RECEIVE_STARTUP_FILE;
  const fs::path received = stand_in.wstring() + L".received";
  fs::remove(received);
  if (!run(stand_in, arguments)) return "cannot start the stand-in";
  return read_text(received);
}

// The arguments, one a line, that the restart stand-in had after its restart when first started with
// `arguments`.
std::string arguments_after_restart(const std::wstring& arguments) {
  const fs::path stand_in = RESTART_STAND_IN;
  const fs::path received = stand_in.wstring() + L".arguments";
  fs::remove(received);
  if (!run(stand_in, arguments)) return "cannot start the stand-in";
  // The restarted stand-in runs on after the first one has ended.
  for (int waited = 0; waited < 600 && !fs::exists(received); ++waited) Sleep(100);
  return read_text(received);
}

TEST(WindowsStartupFile, OpensTheAnalysisFileNamedOnTheWideCommandLineInAnyScript) {
  const fs::path folder = fs::temp_directory_path() / L"maculon-startup-file-test";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::u8string name = u8"印跡 Blöt №3.maculon";
  const fs::path file = folder / name;
  std::ofstream(file, std::ios::binary) << "PK analysis";

  EXPECT_EQ(received_when_started_with(L"--automation \"" + file.wstring() + L"\""),
            std::string(name.begin(), name.end()) + "\nPK analysis");
  EXPECT_EQ(received_when_started_with(L"scan.png"), "none");
  fs::remove_all(folder);
}

TEST(WindowsRestart, StartsAgainWithEveryArgumentAsItWasGiven) {
  const fs::path file = u8"C:\\印跡 Blöt №3\\blot.maculon";
  const std::u8string expected = u8"--automation\nC:\\印跡 Blöt №3\\blot.maculon\n\nsay \"hi\"\nfolder with space\\\n";
  EXPECT_EQ(arguments_after_restart(L"--automation \"" + file.wstring() + L"\" \"\" \"say \\\"hi\\\"\" \"folder with space\\\\\""),
            std::string(expected.begin(), expected.end()));
}

}  // namespace
}  // namespace maculon
