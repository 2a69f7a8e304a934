// "plugin:resources|close": the page gives up a host object it holds by resource id.
#pragma once
#include <memory>

#include "bridge/command_router.h"
#include "bridge/resource_table.h"

namespace maculon {

void add_resource_commands(CommandRouter& router, std::shared_ptr<ResourceTable> resources);

// The resource id passed as argument `name`; a CommandError when there is none.
uint32_t resource_id_argument(const CommandContext& context, const char* name);

}  // namespace maculon
