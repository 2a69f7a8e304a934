// The update service: reads the release feed, offers a strictly newer release for this platform,
// downloads it, verifies its minisign signature against the configured public key and that the
// signature's trusted comment names the version offered, and installs it.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "bridge/resource_table.h"
#include "update/https_client.h"
#include "update/package_installer.h"

namespace maculon {

struct UpdaterConfig {
  std::string endpoint;        // the release feed's https address
  std::string public_key;      // Base64 of a minisign public-key file
  std::string current_version;  // the running version
  std::string target;          // the platform key looked up in the feed's `platforms`
  HttpsOptions https;
};

// The most bytes a release package may have. The package is written to a file as it arrives and
// verified there.
inline constexpr size_t kMaxPackageBytes = size_t{1} << 30;

// Receives the download's progress: {"event": "Started", "data": {"contentLength": n or null}},
// {"event": "Progress", "data": {"chunkLength": n}} and {"event": "Finished"}.
using DownloadEvents = std::function<void(const nlohmann::json& event)>;

class Updater {
 public:
  // The resource table is shared with the commands that close its entries.
  Updater(UpdaterConfig config, std::shared_ptr<ResourceTable> resources, std::unique_ptr<PackageInstaller> installer);

  // The update record ({rid, currentVersion, version, date, body, rawJson}; `date` and `body` only
  // when the feed has them) when the feed's version is newer than the running one, else null.
  nlohmann::json check();
  // Downloads and verifies the update `rid`, then installs it.
  void download_and_install(uint32_t rid, const DownloadEvents& events);
  // Downloads and verifies the update `rid`; returns the resource id of the verified package.
  uint32_t download(uint32_t rid, const DownloadEvents& events);
  // Installs the verified package `bytes_rid` of the update `update_rid`.
  void install(uint32_t update_rid, uint32_t bytes_rid);

 private:
  std::unique_ptr<PackageFile> download_verified(uint32_t rid, const DownloadEvents& events);

  UpdaterConfig config_;
  HttpsClient client_;
  std::shared_ptr<ResourceTable> resources_;
  std::unique_ptr<PackageInstaller> installer_;
};

}  // namespace maculon
