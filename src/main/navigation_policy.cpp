/*
 * Classifies a navigation by comparing origin_of of the address with the page's origin. The checks
 * run in order: browser hand-off first, then own blob downloads, then new windows, then
 * same-origin showing.
 */
#include "navigation_policy.h"

#include <string>

#include "web_origin.h"

namespace maculon {
namespace {

bool is_web_address(std::string_view uri) {
  const std::string origin = origin_of(uri);
  // A blob: address never counts as a web address here, whatever origin_of returns for it.
  return !uri.starts_with("blob:") && (origin.starts_with("https://") || origin.starts_with("http://"));
}

}  // namespace

NavigationVerdict decide_navigation(std::string_view page_origin, const NavigationRequest& request) {
  if (request.user_activated && is_web_address(request.uri) && origin_of(request.uri) != page_origin) {
    return NavigationVerdict::kOpenInBrowser;
  }
  // An empty page origin never counts as own, so with one only the browser hand-off can avoid a
  // refusal.
  const bool own = !page_origin.empty() && origin_of(request.uri) == page_origin;
  if (own && request.uri.starts_with("blob:")) return NavigationVerdict::kDownload;
  // This check comes after the blob case, so a new-window request for the page's own blob is still
  // downloaded.
  if (request.new_window) return NavigationVerdict::kRefuse;
  return !page_origin.empty() && origin_of(request.uri) == page_origin ? NavigationVerdict::kShow
                                                                       : NavigationVerdict::kRefuse;
}

}  // namespace maculon
