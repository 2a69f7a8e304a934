// The update service's commands: "plugin:updater|check", "plugin:updater|download_and_install",
// "plugin:updater|download" and "plugin:updater|install".
#pragma once
#include <memory>

#include "bridge/command_router.h"
#include "update/updater.h"

namespace maculon {

// The commands share the updater, so that a call still running when the program ends keeps it alive.
void add_updater_commands(CommandRouter& router, std::shared_ptr<Updater> updater);

}  // namespace maculon
