#include "content_policy.h"

#include <gtest/gtest.h>

namespace maculon {
namespace {

TEST(ContentPolicy, ListsTheDirectivesInOrder) {
  EXPECT_EQ(content_security_policy({"'sha256-abc='"},
                                    {"https://a.example", "https://b.example", "https://c.example"}),
            "default-src 'self'; script-src 'self' 'wasm-unsafe-eval' 'sha256-abc='; "
            "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
            "connect-src 'self' https://a.example https://b.example https://c.example; font-src 'self'");
}

}  // namespace
}  // namespace maculon
