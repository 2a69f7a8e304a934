// A stand-in for the program's restart after an update, for the command line's test. Its first start
// restarts it as the program restarts (the variable MACULON_RESTARTED, inherited, marks the second
// start); the second start writes the arguments it received, one a line in UTF-8, beside itself into
// its own name + ".arguments", which appears whole (written under another name, then renamed).
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/program_arguments.h"

int main(int argc, char** argv) {
  if (GetEnvironmentVariableW(L"MACULON_RESTARTED", nullptr, 0) == 0) {
    SetEnvironmentVariableW(L"MACULON_RESTARTED", L"1");
    return maculon::restart_program({}, argc, argv).empty() ? 0 : 1;
  }
  wchar_t own[MAX_PATH];
  GetModuleFileNameW(nullptr, own, MAX_PATH);
  const std::filesystem::path written = std::wstring(own) + L".arguments";
  const std::filesystem::path partial = std::wstring(own) + L".arguments.part";
  {
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    for (const auto& argument : maculon::program_arguments(argc, argv)) {
      const std::u8string text = argument.u8string();
      file << std::string(text.begin(), text.end()) << '\n';
    }
  }
  std::filesystem::rename(partial, written);
  return 0;
}
