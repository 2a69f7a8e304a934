// The release feed: a JSON document naming the latest release, its notes and date, and for each target
// platform the package's download address and minisign signature.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "update/semantic_version.h"

namespace maculon {

struct ReleasePackage {
  std::string url;
  std::string signature;  // Base64 of a minisign signature file
};

struct ReleaseFeed {
  std::string version;  // as written in the feed
  SemanticVersion parsed_version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::map<std::string, ReleasePackage> platforms;  // by target, e.g. "linux-x86_64"
  std::optional<ReleasePackage> package;            // the top-level `url` and `signature`
  nlohmann::json raw;

  // The package for `target`: its `platforms` entry, or else the top-level one; nullopt when neither.
  std::optional<ReleasePackage> package_for(std::string_view target) const;
};

// The most bytes a feed document may have.
inline constexpr size_t kMaxFeedBytes = 1 << 20;

// Reads a feed document: `version` (or `name` in its place) in semantic-version form, optional
// `notes` and `pub_date` texts, and `platforms` (an object of {url, signature} objects) or a top-level
// `url` and `signature`. Throws UpdateError for anything else, including fields of the wrong type.
ReleaseFeed parse_release_feed(std::string_view document);

// The version a release's signature vouches for: the field "version:VERSION" of its trusted comment,
// whose fields are separated by tabs or spaces. Nullopt when the comment names no version or more
// than one. Releases are signed with, for example,
//   minisign -S -s release.key -m maculon -t "version:0.3.0"
std::optional<std::string> signed_release_version(std::string_view trusted_comment);

// The target platform this program was built for, "<os>-<arch>" (for example "linux-x86_64").
std::string running_target();

}  // namespace maculon
