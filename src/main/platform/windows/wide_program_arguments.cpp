#include <windows.h>
#include <shellapi.h>

#include "platform/program_arguments.h"

namespace maculon {

std::vector<std::filesystem::path> program_arguments(int, char**) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return {};
  std::vector<std::filesystem::path> paths;
  for (int i = 1; i < count; ++i) paths.emplace_back(arguments[i]);
  LocalFree(arguments);
  return paths;
}

}  // namespace maculon
