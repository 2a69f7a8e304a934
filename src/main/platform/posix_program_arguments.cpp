/*
 * POSIX versions of the program's arguments as paths, and of its restart by replacing the process
 * image.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/program_arguments.h"

namespace maculon {

std::vector<std::filesystem::path> program_arguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::filesystem::path>(argv + 1, argv + argc) : std::vector<std::filesystem::path>{};
}

std::string restart_program(const std::filesystem::path& program, int, char** argv) {
  execv(program.c_str(), argv);
  // execv returns only when it fails, so errno tells why.
  return std::strerror(errno);
}

}  // namespace maculon
