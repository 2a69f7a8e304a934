/*
 * Builds the policy by concatenating fixed sources with the given script hashes and origins, each
 * preceded by a space.
 */
#include "content_policy.h"

namespace maculon {

std::string content_security_policy(const std::vector<std::string>& script_hashes,
                                    const std::vector<std::string>& update_origins) {
  std::string script_src = "'self' 'wasm-unsafe-eval'";
  // Hashes and origins are appended verbatim, so each must already be written in policy syntax.
  // With none, script-src is just 'self' 'wasm-unsafe-eval'.
  for (const std::string& hash : script_hashes) script_src += " " + hash;
  std::string connect_src = "'self'";
  for (const std::string& origin : update_origins) connect_src += " " + origin;
  return "default-src 'self'; script-src " + script_src +
         "; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; connect-src " + connect_src +
         "; font-src 'self'";
}

}  // namespace maculon
