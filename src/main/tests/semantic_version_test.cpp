#include "update/semantic_version.h"

#include <gtest/gtest.h>

namespace maculon {
namespace {

SemanticVersion version(const char* text) {
  const auto parsed = parse_semantic_version(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed.value_or(SemanticVersion{});
}

TEST(SemanticVersionTest, OrdersByPrecedence) {
  // Each is lower than the next (the precedence example of the semantic-versioning rules, and more).
  const char* ascending[] = {"0.1.9",       "0.2.0-alpha", "0.2.0-alpha.1", "0.2.0-alpha.beta", "0.2.0-beta",
                             "0.2.0-beta.2", "0.2.0-beta.11", "0.2.0-rc.1",  "0.2.0",            "0.2.1",
                             "0.10.0",      "1.0.0",       "2.0.0",         "10.0.0",           "18446744073709551615.0.0"};
  for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
    EXPECT_LT(version(ascending[i]), version(ascending[i + 1])) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(version(ascending[i + 1]), version(ascending[i])) << ascending[i + 1] << " > " << ascending[i];
  }
}

TEST(SemanticVersionTest, BuildMetadataPlaysNoPartInTheOrder) {
  EXPECT_EQ(version("0.2.0+build.7"), version("0.2.0"));
  EXPECT_EQ(version("1.0.0-rc.1+001"), version("1.0.0-rc.1"));
  const SemanticVersion parsed = version("12.34.56-x.7+meta");
  EXPECT_EQ(parsed.major, 12u);
  EXPECT_EQ(parsed.minor, 34u);
  EXPECT_EQ(parsed.patch, 56u);
  EXPECT_EQ(parsed.pre_release, (std::vector<std::string>{"x", "7"}));
}

TEST(SemanticVersionTest, RefusesWhatIsNotASemanticVersion) {
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.02.3", "1.2.03", "1.2.3-", "1.2.3-01",
                           "1.2.3-a..b", "1.2.3+", "1.2.3+a_b", "1.2.3-a b", "-1.2.3", "1.2.x", " 1.2.3",
                           "18446744073709551616.0.0"}) {
    EXPECT_FALSE(parse_semantic_version(text).has_value()) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace maculon
