#include "web_origin.h"

#include <gtest/gtest.h>

namespace maculon {
namespace {

TEST(WebOriginTest, NamesTheSchemeHostAndPortOfAddressesWithAnAuthority) {
  const std::pair<const char*, const char*> cases[] = {
      {"maculon://localhost/index.html", "maculon://localhost"},
      {"maculon://localhost", "maculon://localhost"},
      {"MACULON://LocalHost/assets/x.js?v=1#top", "maculon://localhost"},
      {"https://example.com:8443/path", "https://example.com:8443"},
      {"https://user:secret@example.com/", "https://example.com"},
      {"maculon://localhost@evil.example/", "maculon://evil.example"},
      {"maculon://localhost:1/", "maculon://localhost:1"},
      {"blob:maculon://localhost/5d4c-11", "maculon://localhost"},
      {"blob:https://evil.example/5d4c-11", "https://evil.example"},
      // No origin the page could share.
      {"file:///home/ann/blot.png", ""},
      {"data:text/html,<p>hi</p>", ""},
      {"about:blank", ""},
      {"blob:blob:maculon://localhost/x", ""},
      {"javascript:alert(1)", ""},
      {"//localhost/index.html", ""},
      {"maculon:index.html", ""},
      {"1maculon://localhost/", ""},
      {"", ""},
  };
  for (const auto& [uri, origin] : cases) EXPECT_EQ(origin_of(uri), origin) << uri;
}

}  // namespace
}  // namespace maculon
