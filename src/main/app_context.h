// Everything the host is built from: identity, the window, the page assets and the content security
// policy.
#pragma once
#include <string>
#include <vector>

#include "assets/asset_table.h"

namespace maculon {

struct AppIdentity {
  std::string name;
  std::string version;  // as the build names it, "MAJOR.MINOR.PATCH" with optional suffixes
  struct {
    unsigned major, minor, patch;
  } version_number;  // the version's three numbers, for the window system's application records
  std::string identifier;
};

struct WindowConfig {
  std::string label;
  std::string title;
  std::string start_document;
  int width;
  int height;
  int min_width;
  int min_height;
};

struct AppContext {
  AppIdentity identity;
  WindowConfig window;
  AssetTable assets;
  std::vector<std::string> script_hashes;  // for the page document, "'sha256-<Base64>'"
  std::string content_security_policy;
};

// The custom URI scheme the page is served under.
inline constexpr const char* kAssetScheme = "maculon";

// Builds the context from the embedded assets and the build settings. Throws std::runtime_error when
// the embedded page is incomplete (a page asset missing or not decompressible).
AppContext build_app_context();

}  // namespace maculon
