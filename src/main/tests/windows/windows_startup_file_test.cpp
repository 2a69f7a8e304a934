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

// The file the stand-in's page received when started with `arguments` after its own name.
std::string received_when_started_with(const std::wstring& arguments) {
  const fs::path stand_in = RECEIVE_STARTUP_FILE;
  const fs::path received = stand_in.wstring() + L".received";
  // Removed first so a stale record from an earlier run cannot satisfy the comparison.
  fs::remove(received);
  std::wstring command_line = L"\"" + stand_in.wstring() + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    // Returning a message instead of failing lets EXPECT_EQ show it beside the expected text.
    return "cannot start the stand-in";
  }
  // The record is read even when the 60-second wait runs out.
  WaitForSingleObject(process.hProcess, 60'000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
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

}  // namespace
}  // namespace maculon
