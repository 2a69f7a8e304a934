// The window system and web view behind one small interface, so that another platform's backend can
// stand beside the GTK one.
#pragma once
#include <memory>

#include "app_context.h"
#include "bridge/command_router.h"

namespace maculon {

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // Opens the context's window, serves the page assets under the application's own secure origin,
  // routes the page's bridge calls through `router`, and returns when the window has closed. Throws
  // std::runtime_error when the window or its web view cannot be created.
  virtual void run(const AppContext& context, const CommandRouter& router) = 0;

  // Closes the window and ends `run`; may be called from any thread.
  virtual void close() = 0;
};

// The platform's window system. `argc` and `argv` are the program's, for the toolkit's own options.
std::unique_ptr<WindowSystem> create_window_system(int& argc, char**& argv);

}  // namespace maculon
