// The page assets embedded by the build (generated source), in the order document, script, style
// sheet, engine module, batch worker script.
#pragma once
#include <span>
#include <string_view>

#include "assets/asset_table.h"

namespace maculon {

std::span<const EmbeddedAsset> embedded_assets();
// "'sha256-" + Base64 of the SHA-256 digest of the page script + "'".
std::string_view embedded_page_script_hash();

}  // namespace maculon
