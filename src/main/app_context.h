// Everything the host is built from: identity, the window, the page assets, the content security
// policy and the commands each window may call.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "assets/asset_table.h"

namespace maculon {

struct AppIdentity {
  std::string name;
  std::string version;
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
  std::map<std::string, std::set<std::string>> granted_commands;  // by window label
};

// The commands the page may call, and the custom URI scheme the page is served under.
inline constexpr const char* kUpdaterCheck = "plugin:updater|check";
inline constexpr const char* kUpdaterDownloadAndInstall = "plugin:updater|download_and_install";
inline constexpr const char* kUpdaterDownload = "plugin:updater|download";
inline constexpr const char* kUpdaterInstall = "plugin:updater|install";
inline constexpr const char* kResourcesClose = "plugin:resources|close";
inline constexpr const char* kProcessRestart = "plugin:process|restart";
inline constexpr const char* kProcessExit = "plugin:process|exit";
inline constexpr const char* kAssetScheme = "maculon";

// Builds the context from the embedded assets and the build settings. Throws std::runtime_error when
// the embedded page is incomplete (a page asset missing or not decodable).
AppContext build_app_context();

}  // namespace maculon
