/*
 * Parses semantic-version text and orders versions by precedence. Parsing first validates and
 * drops build metadata after the first '+', then reads pre-release identifiers after the first
 * '-', and finally requires exactly three numeric core parts. The comparison uses the same helpers
 * to rank numeric identifiers against alphanumeric ones.
 */
#include "update/semantic_version.h"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace maculon {
namespace {

// True for the empty string too; callers pair it with is_identifier where emptiness matters.
bool is_numeric(std::string_view identifier) {
  return std::all_of(identifier.begin(), identifier.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view identifier) {
  return !identifier.empty() && std::all_of(identifier.begin(), identifier.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
  });
}

// Keeps empty parts: "1..2" gives "1", "" and "2", and "" gives one empty part, so empty
// identifiers still reach the validity checks.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::optional<uint64_t> parse_number(std::string_view text) {
  // "0" is accepted but "01" is refused.
  if (!is_identifier(text) || !is_numeric(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars fails for values past 2^64-1, so "18446744073709551616" gives nullopt.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::strong_ordering compare_identifiers(const std::string& a, const std::string& b) {
  const bool a_numeric = is_numeric(a), b_numeric = is_numeric(b);
  if (a_numeric && b_numeric) {
    // Numeric identifiers have no leading zeros, so the longer one is the larger.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a <=> b;
  }
  // Numeric ranks below alphanumeric, so "2" < "alpha". Two alphanumerics compare byte by byte in
  // ASCII, so "Beta" < "alpha".
  if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return a <=> b;
}

}  // namespace

std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b) {
  if (auto order = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); order != 0) {
    return order;
  }
  if (a.pre_release.empty() || b.pre_release.empty()) {
    // With equal cores, 1.0.0-rc.1 < 1.0.0, because false orders before true.
    return a.pre_release.empty() <=> b.pre_release.empty();  // a release ranks above its pre-releases
  }
  const size_t common = std::min(a.pre_release.size(), b.pre_release.size());
  for (size_t i = 0; i < common; ++i) {
    if (auto order = compare_identifiers(a.pre_release[i], b.pre_release[i]); order != 0) return order;
  }
  // When every shared identifier is equal, the shorter list is lower: 1.0.0-alpha < 1.0.0-alpha.1.
  return a.pre_release.size() <=> b.pre_release.size();
}

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  // '+' is handled first so that a dash inside build metadata, as in "1.0.0+build-7", is not read
  // as a pre-release.
  if (const size_t plus = text.find('+'); plus != std::string_view::npos) {
    for (std::string_view identifier : split(text.substr(plus + 1), '.')) {
      if (!is_identifier(identifier)) return std::nullopt;
    }
    text = text.substr(0, plus);
  }
  SemanticVersion version;
  // Only the first '-' starts the pre-release; later dashes belong to identifiers, so
  // "1.0.0-x-y.2" gives ["x-y", "2"].
  if (const size_t dash = text.find('-'); dash != std::string_view::npos) {
    for (std::string_view identifier : split(text.substr(dash + 1), '.')) {
      // Numeric pre-release identifiers must also be valid numbers, so "01", or a value above 64
      // bits, is refused.
      if (!is_identifier(identifier) || (is_numeric(identifier) && !parse_number(identifier))) return std::nullopt;
      version.pre_release.emplace_back(identifier);
    }
    text = text.substr(0, dash);
  }
  const std::vector<std::string_view> numbers = split(text, '.');
  if (numbers.size() != 3) return std::nullopt;
  const auto major = parse_number(numbers[0]), minor = parse_number(numbers[1]), patch = parse_number(numbers[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

}  // namespace maculon
