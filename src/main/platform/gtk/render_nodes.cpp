/*
 * Tells whether any entry of a devices folder has a name starting with renderD.
 */
#include "platform/gtk/render_nodes.h"

#include <string_view>
#include <system_error>

namespace maculon {

bool has_render_node(const std::filesystem::path& devices) {
  std::error_code error;
  // A folder that cannot be read, or a step that fails, ends the scan with false.
  for (std::filesystem::directory_iterator entry(devices, error), end; !error && entry != end; entry.increment(error)) {
    if (std::string_view(entry->path().filename().native()).starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace maculon
