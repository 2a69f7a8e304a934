// A failed update check, download, verification or install; its text is what the page receives.
#pragma once
#include <stdexcept>

namespace maculon {

class UpdateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace maculon
