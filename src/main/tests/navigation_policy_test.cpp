#include "navigation_policy.h"

#include <gtest/gtest.h>

namespace maculon {
namespace {

TEST(NavigationPolicyTest, TheWindowShowsItsOwnOriginAndHandsOnlyClickedWebLinksToTheBrowser) {
  using enum NavigationVerdict;
  struct Case {
    const char* uri;
    bool new_window, user_activated;
    NavigationVerdict verdict;
  };
  // Scheme and host match without regard to case, and the host must match exactly, so
  // "localhost.evil" is refused. The own origin is shown only in the existing window, and
  // own-origin blob URLs are downloaded whatever the flags say.
  const Case cases[] = {
      {"maculon://localhost/index.html", false, false, kShow},
      {"maculon://localhost/results/42", false, true, kShow},
      {"MACULON://LOCALHOST/index.html", false, false, kShow},
      {"maculon://localhost/index.html", true, false, kRefuse},  // one window only
      {"maculon://localhost/index.html", true, true, kRefuse},
      {"blob:maculon://localhost/5d4c", false, false, kDownload},
      {"blob:maculon://localhost/5d4c", true, true, kDownload},
      // Elsewhere: a web link the user clicked goes to the browser, everything else is refused.
      {"https://example.com/manual", false, true, kOpenInBrowser},
      {"https://example.com/manual", true, true, kOpenInBrowser},
      {"http://example.com/", false, true, kOpenInBrowser},
      {"https://example.com/manual", false, false, kRefuse},
      {"https://example.com/manual", true, false, kRefuse},
      {"maculon://evil/index.html", false, false, kRefuse},
      {"maculon://evil/index.html", false, true, kRefuse},
      {"maculon://localhost.evil/", false, false, kRefuse},
      {"blob:https://example.com/5d4c", false, true, kRefuse},
      {"file:///home/ann/blot.png", false, false, kRefuse},  // a file dropped outside the drop zone
      {"file:///home/ann/blot.png", false, true, kRefuse},
      {"data:text/html,<script>1</script>", false, true, kRefuse},
      {"about:blank", false, false, kRefuse},
      {"javascript:alert(1)", false, true, kRefuse},
      {"mailto:ann@example.com", false, true, kRefuse},
      {"", false, false, kRefuse},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decide_navigation("maculon://localhost", {c.uri, c.new_window, c.user_activated}), c.verdict)
        << c.uri << " new window " << c.new_window << " clicked " << c.user_activated;
  }
}

}  // namespace
}  // namespace maculon
