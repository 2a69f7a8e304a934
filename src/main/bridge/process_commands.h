// The process-control commands: restart and exit the application.
#pragma once
#include <functional>

#include "bridge/command_router.h"

namespace maculon {

struct ProcessControl {
  std::function<void()> restart;  // closes the window, then starts the program anew
  std::function<void()> exit;     // closes the window and ends the program with status 0
};

void add_process_commands(CommandRouter& router, ProcessControl control);

}  // namespace maculon
