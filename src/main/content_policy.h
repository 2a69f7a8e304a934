// The content security policy sent with every page document.
#pragma once
#include <string>
#include <vector>

namespace maculon {

// Builds the policy, directive by directive: default-src, script-src (with the keyword that lets the
// page compile the engine module, and the page script's hashes), style-src, img-src, connect-src (the
// update origins) and font-src, joined by "; ".
std::string content_security_policy(const std::vector<std::string>& script_hashes,
                                    const std::vector<std::string>& update_origins);

}  // namespace maculon
