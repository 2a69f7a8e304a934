// The window system and web view behind one small interface, so that another platform's backend can
// stand beside the GTK one.
#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "analysis_files/analysis_file_commands.h"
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

  // The system's dialog over the window for choosing where to save a file of `kind`, or which analysis
  // file to open; nothing when the user cancelled or there is no window. Called off the main thread,
  // they block until the user has chosen.
  virtual std::optional<std::filesystem::path> choose_save_path(const SaveDialogTexts& texts, SavedFileKind kind) = 0;
  virtual std::optional<std::filesystem::path> choose_open_path(const std::string& title) = 0;
};

// The folder where the program keeps the user's data (its persistent store, the restore copy).
std::filesystem::path application_data_folder(const std::string& identifier);

// The platform's window system. `argc` and `argv` are the program's, for the toolkit's own options.
std::unique_ptr<WindowSystem> create_window_system(int& argc, char**& argv);

}  // namespace maculon
