#include "web_origin.h"

#include <algorithm>
#include <cctype>

namespace maculon {
namespace {

std::string lower(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

bool is_scheme(std::string_view scheme) {
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
  return std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '+' || c == '-' || c == '.';
  });
}

}  // namespace

std::string origin_of(std::string_view uri) {
  const size_t colon = uri.find(':');
  // The scheme runs up to the first colon and must start with a letter, so an address without one
  // has no origin.
  if (colon == std::string_view::npos || !is_scheme(uri.substr(0, colon))) return {};
  const std::string scheme = lower(uri.substr(0, colon));
  std::string_view rest = uri.substr(colon + 1);
  if (scheme == "blob") return rest.starts_with("blob:") ? std::string() : origin_of(rest);
  if (scheme == "file" || !rest.starts_with("//")) return {};
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // Userinfo ends at the last '@', so "u@v@Host:80" leaves "Host:80", which becomes "host:80".
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.empty() || authority.starts_with(':')) return {};
  return scheme + "://" + lower(authority);
}

}  // namespace maculon
