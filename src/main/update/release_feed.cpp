/*
 * Turns a release-feed JSON document into a ReleaseFeed. The text is size-checked, parsed with a
 * depth limit, and must be an object. Its version, read from `version` or else from `name`, must
 * parse as a semantic version. Packages come either from a `platforms` object or from a top-level
 * url and signature, and the parsed JSON is kept whole in `raw`. The file also picks the
 * `version:` field out of a signature's trusted comment and names the target this build was
 * compiled for.
 */
#include "update/release_feed.h"

#include "update/update_error.h"

namespace maculon {
namespace {

using Json = nlohmann::json;

// Limit on the nesting depth that the parser callback reports; a feed nested deeper than this is
// refused.
constexpr int kMaxFeedDepth = 64;

// Absent and null both mean the field is not given. Any other non-text value is an error rather
// than being skipped, so `"notes": 5` fails the whole feed.
std::optional<std::string> optional_text(const Json& feed, const char* field) {
  const auto value = feed.find(field);
  if (value == feed.end() || value->is_null()) return std::nullopt;
  if (!value->is_string()) throw UpdateError(std::string("the release feed's `") + field + "` is not a text");
  return value->get<std::string>();
}

// Unlike optional_text, a null value here counts as missing and gives the same error.
std::string required_text(const Json& object, const char* field, const std::string& where) {
  const auto value = object.find(field);
  if (value == object.end() || !value->is_string()) {
    throw UpdateError("the release feed's " + where + " has no `" + field + "` text");
  }
  return value->get<std::string>();
}

// `where` names the object in error texts, for example "platform linux-x86_64" or "release".
ReleasePackage read_package(const Json& object, const std::string& where) {
  if (!object.is_object()) throw UpdateError("the release feed's " + where + " is not an object");
  return {required_text(object, "url", where), required_text(object, "signature", where)};
}

}  // namespace

std::optional<ReleasePackage> ReleaseFeed::package_for(std::string_view target) const {
  // A platform entry wins over the top-level package. A feed with `platforms` never sets `package`
  // in parse_release_feed, so the fallback matters only for feeds without it.
  if (const auto entry = platforms.find(std::string(target)); entry != platforms.end()) return entry->second;
  return package;
}

ReleaseFeed parse_release_feed(std::string_view document) {
  if (document.size() > kMaxFeedBytes) throw UpdateError("the release feed is too large");
  // Deeply nested values are cut off while parsing: they would exhaust the stack when the document
  // is written back out for the page.
  bool too_deep = false;
  Json raw = Json::parse(
      document,
      [&](int depth, Json::parse_event_t, Json&) {
        // The flag stays set, so after the first event that is too deep, every later event is
        // refused as well.
        too_deep |= depth > kMaxFeedDepth;
        return !too_deep;
      },
      /*allow_exceptions=*/false);
  // With exceptions turned off, malformed text yields a discarded value instead of throwing.
  if (raw.is_discarded()) throw UpdateError("the release feed is not JSON");
  if (too_deep) throw UpdateError("the release feed is nested too deeply");
  if (!raw.is_object()) throw UpdateError("the release feed is not a JSON object");

  ReleaseFeed feed;
  std::optional<std::string> version = optional_text(raw, "version");
  // `name` is read only when `version` is absent or null; a non-text `version` has already thrown
  // inside optional_text.
  if (!version) version = optional_text(raw, "name");
  if (!version) throw UpdateError("the release feed names no version");
  const std::optional<SemanticVersion> parsed = parse_semantic_version(*version);
  if (!parsed) throw UpdateError("the release feed's version " + *version + " is not a semantic version");
  // The text is kept as written: "1.2.3+build.5" stays whole here, while parsed_version drops the
  // build metadata.
  feed.version = *version;
  feed.parsed_version = *parsed;
  feed.notes = optional_text(raw, "notes");
  feed.pub_date = optional_text(raw, "pub_date");

  // A null `platforms` is treated as absent. When neither form is present the feed has no package
  // at all, which only shows when package_for is asked.
  if (const auto platforms = raw.find("platforms"); platforms != raw.end() && !platforms->is_null()) {
    if (!platforms->is_object()) throw UpdateError("the release feed's `platforms` is not an object");
    // Every entry must be an object holding url and signature texts; one bad entry fails the whole
    // feed, even for other targets.
    for (const auto& [target, entry] : platforms->items()) {
      feed.platforms.emplace(target, read_package(entry, "platform " + target));
    }
  } else if (raw.contains("url") || raw.contains("signature")) {
    feed.package = read_package(raw, "release");
  }
  feed.raw = std::move(raw);
  return feed;
}

// Trace: "version:0.3.0 file:x" splits into "version:0.3.0" and "file:x" and gives "0.3.0". A
// second version field gives nullopt, and "version:" alone gives an empty string.
std::optional<std::string> signed_release_version(std::string_view trusted_comment) {
  constexpr std::string_view kField = "version:";
  std::optional<std::string> version;
  size_t start = 0;
  while (start < trusted_comment.size()) {
    // find_first_of returns npos for the last field; min clamps it to the size, so the field ends
    // at the end of the text.
    const size_t end = std::min(trusted_comment.find_first_of(" \t", start), trusted_comment.size());
    const std::string_view field = trusted_comment.substr(start, end - start);
    if (field.starts_with(kField)) {
      if (version) return std::nullopt;
      version = std::string(field.substr(kField.size()));
    }
    // Separators are single characters, so two spaces in a row give an empty field, which the
    // prefix test simply passes over.
    start = end + 1;
  }
  return version;
}

// Decided at compile time from the compiler's platform macros; architectures not listed become
// "unknown".
std::string running_target() {
#if defined(_WIN32)
  const std::string os = "windows";
#elif defined(__APPLE__)
  const std::string os = "darwin";
#else
  const std::string os = "linux";
#endif
#if defined(__x86_64__) || defined(_M_X64)
  const std::string arch = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  const std::string arch = "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
  const std::string arch = "i686";
#elif defined(__arm__) || defined(_M_ARM)
  const std::string arch = "armv7";
#else
  const std::string arch = "unknown";
#endif
  return os + "-" + arch;
}

}  // namespace maculon
