// Any bytes as a release feed document: read, or refused with an UpdateError, and nothing else.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update/release_feed.h"
#include "update/update_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view document(reinterpret_cast<const char*>(data), size);
  try {
    const maculon::ReleaseFeed feed = maculon::parse_release_feed(document);
    feed.package_for(maculon::running_target());
    feed.raw.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);  // as the page receives it
  } catch (const maculon::UpdateError&) {
  }
  maculon::signed_release_version(document);
  return 0;
}
