#include <windows.h>
#include <shellapi.h>

#include <string>

#include "platform/program_arguments.h"

namespace maculon {
namespace {

// One argument of a command line, quoted so that the C run-time's and CommandLineToArgvW's parsing
// gives it back unchanged: inside quotes, backslashes are literal except before a quote, where each
// doubled backslash stands for one and an odd one escapes the quote.
std::wstring quoted_argument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (const wchar_t character : argument) {
    if (character == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(character == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    quoted += character;
    backslashes = 0;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

}  // namespace

std::vector<std::filesystem::path> program_arguments(int, char**) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return {};
  std::vector<std::filesystem::path> paths;
  for (int i = 1; i < count; ++i) paths.emplace_back(arguments[i]);
  LocalFree(arguments);
  return paths;
}

std::string restart_program(const std::filesystem::path&, int argc, char** argv) {
  std::wstring own(MAX_PATH, L'\0');
  DWORD length = 0;
  while ((length = GetModuleFileNameW(nullptr, own.data(), static_cast<DWORD>(own.size()))) == own.size()) {
    own.resize(2 * own.size());
  }
  if (length == 0) return "cannot find the program's own file (error " + std::to_string(GetLastError()) + ")";
  own.resize(length);
  std::wstring command_line = quoted_argument(own);
  for (const auto& argument : program_arguments(argc, argv)) command_line += L" " + quoted_argument(argument.wstring());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(own.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return "cannot start it again (error " + std::to_string(GetLastError()) + ")";
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {};
}

}  // namespace maculon
