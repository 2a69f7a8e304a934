/*
 * Binds the four update commands to one shared Updater. Each handler reads resource ids from the
 * call's arguments and wraps the call's `onEvent` channel as the progress callback where there is
 * one. It returns the JSON result, or null for commands that have none.
 */
#include "update/updater_commands.h"

#include "bridge/resource_commands.h"

namespace maculon {

// Failures of the update service reach the page as the command's error text through the router.
void add_updater_commands(CommandRouter& router, std::shared_ptr<Updater> updater) {
  router.add("plugin:updater|check", [updater](const CommandContext&) { return updater->check(); });
  router.add("plugin:updater|download_and_install", [updater](const CommandContext& context) {
    const uint32_t rid = resource_id_argument(context, "rid");
    Channel events = context.channel("onEvent");
    // The lambda holds `events` by reference; it is called only during download_and_install, while
    // the channel still exists.
    updater->download_and_install(rid, [&](const Json& event) { events.send(event); });
    return Json(nullptr);
  });
  router.add("plugin:updater|download", [updater](const CommandContext& context) {
    const uint32_t rid = resource_id_argument(context, "rid");
    Channel events = context.channel("onEvent");
    // The reply is the resource id of the verified package, which the page later passes as
    // `bytesRid` to install.
    return Json(updater->download(rid, [&](const Json& event) { events.send(event); }));
  });
  router.add("plugin:updater|install", [updater](const CommandContext& context) {
    updater->install(resource_id_argument(context, "updateRid"), resource_id_argument(context, "bytesRid"));
    return Json(nullptr);
  });
}

}  // namespace maculon
