/*
 * Tests content_security_policy by parsing the policy text back into directives and checking their
 * order and each directive's sources for given script hashes and update origins.
 */
#include "content_policy.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <vector>

namespace maculon {
namespace {

// The policy read back as a browser reads it: directive names in order, each with its sources.
std::vector<std::pair<std::string, std::vector<std::string>>> directives_of(const std::string& policy) {
  std::vector<std::pair<std::string, std::vector<std::string>>> directives;
  size_t start = 0;
  // Directives are split on "; ", and each piece is split on whitespace into a name and its
  // sources: "a b; c" gives ("a", ["b"]) and ("c", []). When find returns npos, end becomes the
  // size and start passes it, which ends the loop; an empty policy gives one empty directive.
  while (start <= policy.size()) {
    const size_t end = std::min(policy.find("; ", start), policy.size());
    std::istringstream words(policy.substr(start, end - start));
    std::string name;
    words >> name;
    std::vector<std::string> sources;
    for (std::string source; words >> source;) sources.push_back(source);
    directives.emplace_back(name, sources);
    start = end + 2;
  }
  return directives;
}

TEST(ContentPolicy, OnlyTheOwnOriginTheScriptHashesAndTheUpdateOriginsAreTrusted) {
  const std::vector<std::string> hashes{"'sha256-abc='", "'sha256-def='"};
  const std::vector<std::string> origins{"https://a.example", "https://b.example", "https://c.example"};
  const auto directives = directives_of(content_security_policy(hashes, origins));

  std::vector<std::string> names;
  for (const auto& [name, sources] : directives) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"default-src", "script-src", "style-src", "img-src", "connect-src",
                                             "font-src"}));
  // The map keeps the first directive for each name, but duplicates would already fail the exact
  // names check above.
  const std::map<std::string, std::vector<std::string>> sources(directives.begin(), directives.end());
  // Scripts: the page's own and hashed ones, and compiling the engine module; never eval or inline.
  std::vector<std::string> scripts{"'self'", "'wasm-unsafe-eval'"};
  scripts.insert(scripts.end(), hashes.begin(), hashes.end());
  // Order is compared too: 'self', then 'wasm-unsafe-eval', then the hashes in the order given.
  EXPECT_EQ(sources.at("script-src"), scripts);
  // The network: the own origin and the update hosts, each exactly once.
  std::vector<std::string> connections{"'self'"};
  connections.insert(connections.end(), origins.begin(), origins.end());
  EXPECT_EQ(sources.at("connect-src"), connections);
  for (const char* own_only : {"default-src", "font-src"}) {
    EXPECT_EQ(sources.at(own_only), std::vector<std::string>{"'self'"}) << own_only;
  }
  EXPECT_EQ(sources.at("style-src"), (std::vector<std::string>{"'self'", "'unsafe-inline'"}));
  EXPECT_EQ(sources.at("img-src"), (std::vector<std::string>{"'self'", "data:", "blob:"}));
}

TEST(ContentPolicy, WithoutUpdateOriginsThePageReachesOnlyItsOwnOrigin) {
  const auto directives = directives_of(content_security_policy({"'sha256-abc='"}, {}));
  ASSERT_EQ(directives.size(), 6u);
  // connect-src is fifth in the fixed order checked in the first test, hence index 4.
  EXPECT_EQ(directives[4], (std::pair<std::string, std::vector<std::string>>{"connect-src", {"'self'"}}));
}

}  // namespace
}  // namespace maculon
