// Settings fixed when a program is built (CMake cache variables). Every program built from the host's
// sources links its own values through build_settings().
#pragma once
#include <string_view>

namespace maculon {

struct BuildSettings {
  std::string_view version;
  std::string_view update_origins;     // origins of the update feed and its download hosts, space-separated
  std::string_view update_endpoint;    // the release feed's https address
  std::string_view update_public_key;  // Base64 of the minisign public-key file releases are signed with
  std::string_view update_trusted_ca_file;  // certificate authorities trusted instead of the system's; empty for those
  unsigned update_stall_seconds;            // a transfer receiving nothing for this long fails
  unsigned update_timeout_seconds;          // a transfer that has not ended after this long fails
};

const BuildSettings& build_settings();

}  // namespace maculon
