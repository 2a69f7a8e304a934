// The failure of one input (an image, a layout): a message for the user, reported beside the input's name.
#pragma once
#include <stdexcept>
#include <string>

namespace cli {

struct InputError : std::runtime_error {
  explicit InputError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace cli
