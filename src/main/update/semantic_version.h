// Versions in semantic-version form (MAJOR.MINOR.PATCH, optional pre-release and build metadata) and
// their precedence order.
#pragma once
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace maculon {

struct SemanticVersion {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers; empty for a release
  // Build metadata is read but plays no part in the order, so it is not kept.

  // Precedence: numbers first, then a pre-release ranks below its release, identifiers compared
  // numerically when both are numeric, numeric below alphanumeric, and a shorter list below a
  // longer one that it starts.
  friend std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b);
  friend bool operator==(const SemanticVersion& a, const SemanticVersion& b) { return (a <=> b) == 0; }
};

// Reads "1.2.3", "1.2.3-beta.1" or "1.2.3+build.5"; nullopt for anything else (leading zeros in a
// number, empty identifiers, characters outside [0-9A-Za-z-], numbers beyond 64 bits).
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

}  // namespace maculon
