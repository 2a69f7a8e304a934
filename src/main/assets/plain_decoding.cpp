// The Windows build embeds its assets plain: served as stored.
#include "assets/asset_table.h"

namespace maculon {

std::optional<std::string> decode_embedded_asset(std::span<const uint8_t> stored) {
  return std::string(stored.begin(), stored.end());
}

}  // namespace maculon
