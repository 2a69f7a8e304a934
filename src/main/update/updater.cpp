/*
 * Runs the update flow. check() fetches and parses the feed, compares its version with the running
 * one, and registers a FoundUpdate in the shared resource table, whose id goes to the page.
 * download_verified() looks that id up, streams the package into an installer-provided file,
 * verifies its minisign signature against the configured key, and requires the trusted comment's
 * version to equal the offered one. The verified file is either installed at once or registered as
 * a VerifiedPackage, whose id install() takes later.
 */
#include "update/updater.h"

#include <mutex>

#include "update/minisign.h"
#include "update/release_feed.h"
#include "update/update_error.h"

namespace maculon {
namespace {

using Json = nlohmann::json;

// A release the check found, kept for the install.
struct FoundUpdate final : Resource {
  // The version as written in the feed, later compared as text with the signed version.
  std::string version;
  ReleasePackage package;
};

// A downloaded package whose signature has been verified.
struct VerifiedPackage final : Resource {
  std::unique_ptr<PackageFile> file;
  // Held for the whole install call, so two install commands on the same package never run the
  // installer on it at the same time.
  std::mutex installing;
};

template <typename T>
std::shared_ptr<T> require(const ResourceTable& resources, uint32_t rid, const char* what) {
  // A null result, whatever its cause, becomes an UpdateError naming `what` and the id. The
  // shared_ptr returned keeps the resource alive for the caller's use.
  std::shared_ptr<T> resource = resources.get<T>(rid);
  if (!resource) throw UpdateError("there is no " + std::string(what) + " with resource id " + std::to_string(rid));
  return resource;
}

}  // namespace

Updater::Updater(UpdaterConfig config, std::shared_ptr<ResourceTable> resources,
                 std::unique_ptr<PackageInstaller> installer)
    : config_(std::move(config)), client_(config_.https), resources_(std::move(resources)), installer_(std::move(installer)) {}

Json Updater::check() {
  // The feed body is capped at kMaxFeedBytes while it downloads, and parse_release_feed checks the
  // same limit again.
  const std::vector<uint8_t> document = client_.get(config_.endpoint, kMaxFeedBytes);
  const ReleaseFeed feed =
      parse_release_feed(std::string_view(reinterpret_cast<const char*>(document.data()), document.size()));
  // Parsed on each check, so a malformed configured version fails every check rather than
  // construction.
  const std::optional<SemanticVersion> running = parse_semantic_version(config_.current_version);
  if (!running) throw UpdateError("the running version " + config_.current_version + " is not a semantic version");
  // Only a strictly newer feed version counts. Feed 0.3.0 against running 0.3.0 gives null and
  // registers nothing.
  if (feed.parsed_version <= *running) return nullptr;

  std::optional<ReleasePackage> package = feed.package_for(config_.target);
  // A newer release without a package for this target is an error, not a report of no update.
  if (!package) throw UpdateError("the release " + feed.version + " has no package for " + config_.target);
  auto update = std::make_shared<FoundUpdate>();
  update->version = feed.version;
  update->package = std::move(*package);
  Json record = {
      {"rid", resources_->add(update)},
      {"currentVersion", config_.current_version},
      {"version", feed.version},
  };
  if (feed.pub_date) record["date"] = *feed.pub_date;
  if (feed.notes) record["body"] = *feed.notes;
  // The whole feed is passed on unchanged; the depth limit in parsing keeps writing it back out
  // bounded.
  record["rawJson"] = feed.raw;
  return record;
}

std::unique_ptr<PackageFile> Updater::download_verified(uint32_t rid, const DownloadEvents& events) {
  const std::shared_ptr<FoundUpdate> update = require<FoundUpdate>(*resources_, rid, "update");
  // With no key, verification cannot happen, so no download is started.
  if (config_.public_key.empty()) throw UpdateError("this build has no update public key to verify releases with");
  const MinisignPublicKey key = parse_minisign_public_key(config_.public_key);
  const TransferProgress progress{
      .on_start =
          [&](std::optional<uint64_t> length) {
            events({{"event", "Started"}, {"data", {{"contentLength", length ? Json(*length) : Json(nullptr)}}}});
          },
      .on_chunk = [&](size_t length) { events({{"event", "Progress"}, {"data", {{"chunkLength", length}}}}); },
  };
  // Created before the transfer. If anything below throws, the unique_ptr drops the file, and
  // PackageFile removes a file that was never installed.
  std::unique_ptr<PackageFile> file = installer_->create_package_file();
  client_.get(update->package.url, kMaxPackageBytes, [&](std::span<const uint8_t> piece) { file->append(piece); },
              progress);
  // Sent once the bytes are on disk but before verification, so a page can see Finished and still
  // receive a signature error.
  events({{"event", "Finished"}});
  const std::string trusted_comment =
      verify_minisign_file(file->path(), update->package.signature, key, kMaxPackageBytes);
  const std::optional<std::string> signed_version = signed_release_version(trusted_comment);
  // A nullopt never equals the string, so a comment with no version or with two versions fails.
  // The match is exact text, so a feed's "0.3.0" against a signed "v0.3.0" also fails.
  if (signed_version != update->version) {
    throw UpdateError("the package is signed for " + (signed_version ? "version " + *signed_version : "no version") +
                      ", not for the offered version " + update->version);
  }
  return file;
}

void Updater::download_and_install(uint32_t rid, const DownloadEvents& events) {
  // The verified file lives only for this statement; the installer's PackageFile decides what
  // dropping it does.
  installer_->install(*download_verified(rid, events));
}

uint32_t Updater::download(uint32_t rid, const DownloadEvents& events) {
  auto package = std::make_shared<VerifiedPackage>();
  package->file = download_verified(rid, events);
  // The file moves into the table and stays on disk until that entry is dropped.
  return resources_->add(package);
}

void Updater::install(uint32_t update_rid, uint32_t bytes_rid) {
  // The update must still be registered, although its contents are not used here.
  require<FoundUpdate>(*resources_, update_rid, "update");
  const std::shared_ptr<VerifiedPackage> package = require<VerifiedPackage>(*resources_, bytes_rid, "downloaded package");
  std::lock_guard lock(package->installing);
  installer_->install(*package->file);
}

}  // namespace maculon
