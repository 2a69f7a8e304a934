// A stand-in installer for the package installer's test: writes its command line's arguments beside
// itself, into its own name + ".arguments".
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  wchar_t own[MAX_PATH];
  GetModuleFileNameW(nullptr, own, MAX_PATH);
  std::ofstream file(std::filesystem::path(std::wstring(own) + L".arguments"), std::ios::trunc);
  for (int i = 1; i < argc; ++i) file << (i > 1 ? " " : "") << argv[i];
  return 0;
}
