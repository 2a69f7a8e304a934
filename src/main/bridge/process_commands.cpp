#include "bridge/process_commands.h"

#include <chrono>
#include <thread>

namespace maculon {
namespace {

// Neither command returns to the page: the process ends or is replaced while the call is running.
[[noreturn]] void wait_for_the_end() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace

void add_process_commands(CommandRouter& router, ProcessControl control) {
  router.add("plugin:process|restart", [restart = control.restart](const CommandContext&) -> Json {
    restart();
    wait_for_the_end();
  });
  router.add("plugin:process|exit", [exit = control.exit](const CommandContext&) -> Json {
    exit();
    wait_for_the_end();
  });
}

}  // namespace maculon
