#include "platform/program_arguments.h"

namespace maculon {

std::vector<std::filesystem::path> program_arguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::filesystem::path>(argv + 1, argv + argc) : std::vector<std::filesystem::path>{};
}

}  // namespace maculon
