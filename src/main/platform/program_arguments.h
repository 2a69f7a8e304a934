// The arguments the program was started with, as paths.
#pragma once
#include <filesystem>
#include <vector>

namespace maculon {

// The program's arguments, its own name left out. On Windows they are read from the wide command line
// (`argv` there holds them in the system's narrow code page, which loses every character outside it,
// so a file named in another script could not be opened); elsewhere they are `argv` as given.
std::vector<std::filesystem::path> program_arguments(int argc, char** argv);

}  // namespace maculon
