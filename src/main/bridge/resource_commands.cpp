/*
 * Reads a resource id argument, refusing anything that is not an unsigned number within 32 bits.
 * It also registers "plugin:resources|close", which removes that id from the shared table and
 * answers null, or fails with a CommandError.
 */
#include "bridge/resource_commands.h"

#include <limits>
#include <string>

namespace maculon {

uint32_t resource_id_argument(const CommandContext& context, const char* name) {
  const auto argument = context.args().find(name);
  // Negative numbers, floats and strings fail the unsigned test, and 4294967296 fails the range
  // test, all before the narrowing get below.
  if (argument == context.args().end() || !argument->is_number_unsigned() ||
      argument->get<uint64_t>() > std::numeric_limits<uint32_t>::max()) {
    throw CommandError(std::string("argument ") + name + " is not a resource id");
  }
  return argument->get<uint32_t>();
}

void add_resource_commands(CommandRouter& router, std::shared_ptr<ResourceTable> resources) {
  router.add("plugin:resources|close", [resources](const CommandContext& context) -> Json {
    const uint32_t rid = resource_id_argument(context, "rid");
    // Closing the same id twice fails the second time, because close reports false once the entry
    // is gone.
    if (!resources->close(rid)) throw CommandError("there is no resource with id " + std::to_string(rid));
    return nullptr;
  });
}

}  // namespace maculon
