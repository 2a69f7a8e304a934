// The arguments the program was started with, as paths, and its restart with the same arguments.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace maculon {

// The program's arguments, its own name left out. On Windows they are read from the wide command line
// (`argv` there holds them in the system's narrow code page, which loses every character outside it,
// so a file named in another script could not be opened); elsewhere they are `argv` as given.
std::vector<std::filesystem::path> program_arguments(int argc, char** argv);

// Starts `program` anew with the arguments this process was started with, as after an update: in place
// of this process where the system can (POSIX), else as a new process, after which this one is to end.
// Returns an empty string once the new start is under way, else why it could not be made. On Windows
// the program is this process's own executable and the arguments are those of `program_arguments`,
// so that every character of a file name survives the restart.
std::string restart_program(const std::filesystem::path& program, int argc, char** argv);

}  // namespace maculon
