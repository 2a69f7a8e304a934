// What the window does with a navigation: it shows its own origin and nothing else. An ordinary link
// to a web address that the user activates opens in the user's browser; every other navigation
// elsewhere, and every new window, is refused. The page's own blob addresses are only ever saved: a
// link meant as a download whose name the web view rejected must not replace the page.
#pragma once
#include <string_view>

namespace maculon {

enum class NavigationVerdict {
  kShow,           // load it in the window
  kOpenInBrowser,  // hand the address to the user's browser and load nothing
  kRefuse,         // load nothing
  kDownload,       // save what the address holds as a download, never showing it in the window
};

struct NavigationRequest {
  std::string_view uri;
  bool new_window;      // the page asked for a new window (a target, window.open)
  bool user_activated;  // the user clicked a link
};

// The verdict on `request` in a window that shows the page of `page_origin`.
NavigationVerdict decide_navigation(std::string_view page_origin, const NavigationRequest& request);

}  // namespace maculon
