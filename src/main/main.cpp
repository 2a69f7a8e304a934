// Maculon's desktop host: builds the application context on a thread with an 8 MiB stack, opens the
// one window and runs its event loop until the window is closed.
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <thread>

#include "analysis_files/analysis_file_commands.h"
#include "app_context.h"
#include "bridge/command_router.h"
#include "bridge/process_commands.h"
#include "bridge/resource_commands.h"
#include "build_settings.h"
#include "platform/program_arguments.h"
#include "platform/window_system.h"
#include "update/release_feed.h"
#include "update/updater_commands.h"

namespace {

constexpr int kFailureStatus = 101;
constexpr size_t kContextStackBytes = 8 * 1024 * 1024;

struct ContextBuild {
  std::optional<maculon::AppContext> context;
  std::string failure;
};

void* build_context(void* state) {
  auto* build = static_cast<ContextBuild*>(state);
  try {
    build->context = maculon::build_app_context();
  } catch (const std::exception& error) {
    build->failure = error.what();
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  std::error_code ignored;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ignored);
  std::unique_ptr<maculon::WindowSystem> window_system;
  std::atomic<bool> restart_requested = false;

  // Host services first: commands run on threads of their own and answer the page asynchronously.
  maculon::CommandRouter router([](std::function<void()> task) { std::thread(std::move(task)).detach(); });
  maculon::add_process_commands(router, {
                                            .restart =
                                                [&] {
                                                  restart_requested = true;
                                                  window_system->close();
                                                },
                                            .exit = [&] { window_system->close(); },
                                        });

  const maculon::BuildSettings& settings = maculon::build_settings();
  // Shared with the commands, so that a call still running when the window closes keeps them alive.
  auto resources = std::make_shared<maculon::ResourceTable>();
  auto updater = std::make_shared<maculon::Updater>(
      maculon::UpdaterConfig{
          .endpoint = std::string(settings.update_endpoint),
          .public_key = std::string(settings.update_public_key),
          .current_version = std::string(settings.version),
          .target = maculon::running_target(),
          .https = {.trusted_ca_file = std::string(settings.update_trusted_ca_file),
                    .stall_timeout = std::chrono::seconds(settings.update_stall_seconds),
                    .total_timeout = std::chrono::seconds(settings.update_timeout_seconds)},
      },
      resources, maculon::create_package_installer(program, [] { std::_Exit(0); }));
  maculon::add_updater_commands(router, updater);
  maculon::add_resource_commands(router, resources);

  ContextBuild build;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextStackBytes);
  pthread_t thread;
  const int error = pthread_create(&thread, &attributes, build_context, &build);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    std::cerr << "unable to create thread with 8MiB stack: " << std::strerror(error) << " (os error " << error
              << ")\n";
    return kFailureStatus;
  }
  pthread_join(thread, nullptr);
  if (!build.context) {
    std::cerr << "Maculon: the generated application context failed during creation: " << build.failure << "\n";
    return kFailureStatus;
  }
  // The user's files: dialogs over the window, the file named on the command line, the restore copy.
  maculon::add_analysis_file_commands(
      router, resources,
      {.dialogs = {.choose_save = [&](const maculon::SaveDialogTexts& texts, maculon::SavedFileKind kind) {
                     return window_system->choose_save_path(texts, kind);
                   },
                   .choose_open = [&](const std::string& title) { return window_system->choose_open_path(title); }},
       .restore_copy = maculon::application_data_folder(build.context->identity.identifier) / "restore.maculon",
       .startup_file = maculon::startup_analysis_file(maculon::program_arguments(argc, argv))});
  // The one window may call every command the host services registered, and nothing else.
  router.grant(build.context->window.label, router.command_names());

  try {
    window_system = maculon::create_window_system(argc, argv);
    window_system->run(*build.context, router);
  } catch (const std::exception& error) {
    std::cerr << "error while running Maculon: " << error.what() << "\n";
    return kFailureStatus;
  }

  if (restart_requested) {
    const std::string failure = maculon::restart_program(program, argc, argv);
    if (failure.empty()) return 0;
    std::cerr << "error while running Maculon: cannot restart " << program << ": " << failure << "\n";
    return kFailureStatus;
  }
  return 0;
}
