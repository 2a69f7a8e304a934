// Whether the machine has a GPU the web view can composite with.
#pragma once
#include <filesystem>

namespace maculon {

// Whether `devices` (the system's /dev/dri) holds a render node ("renderD128" and on), the device
// through which a program draws on a GPU without owning a display.
bool has_render_node(const std::filesystem::path& devices);

}  // namespace maculon
