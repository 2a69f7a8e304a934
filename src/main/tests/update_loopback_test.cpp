// The update service against a real HTTPS release host on loopback (update_server.mjs under Node),
// trusted through a test certificate authority, with feeds and packages signed by minisign. The
// "installed program" is a file in a folder of the test's own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "tests/update_fixtures.h"
#include "update/package_installer.h"
#include "update/release_feed.h"
#include "update/update_error.h"
#include "update/updater.h"

namespace maculon {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;

// The release host: a Node process serving `folder` with the certificate `name`.pem.
class ReleaseHost {
 public:
  ReleaseHost(const fs::path& folder, const std::string& name) {
    int output[2];
    if (::pipe(output) != 0) throw std::runtime_error("no pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(output[1], STDOUT_FILENO);
      ::close(output[0]);
      const std::string certificate = test::fixture(name + ".pem"), key = test::fixture(name + ".key");
      ::execlp(NODE, NODE, UPDATE_SERVER, folder.c_str(), certificate.c_str(), key.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(output[1]);
    output_ = ::fdopen(output[0], "r");
    char line[256];
    if (output_ == nullptr || std::fgets(line, sizeof line, output_) == nullptr ||
        std::sscanf(line, "port %d", &port_) != 1) {
      throw std::runtime_error("the release host did not start");
    }
  }
  ~ReleaseHost() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    std::fclose(output_);
  }
  std::string url(const std::string& path) const { return "https://localhost:" + std::to_string(port_) + "/" + path; }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  FILE* output_ = nullptr;
  int port_ = 0;
};

class UpdateLoopbackTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root = fs::path(::testing::TempDir()) / ("update-loopback-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "site");
    fs::create_directories(root / "installed");
    std::string package(300000, '\0');
    for (size_t i = 0; i < package.size(); ++i) package[i] = static_cast<char>((i * 2654435761u) >> 13);
    test::write_bytes(root / "site" / "package.bin", package);
    test::write_bytes(root / "site" / "small.bin", "#!/bin/sh\necho new program\n");
    std::string corrupted = package;
    corrupted[150000] ^= 0x20;
    test::write_bytes(root / "site" / "corrupted.bin", corrupted);
    host = new ReleaseHost(root / "site", "server");
  }
  static void TearDownTestSuite() {
    delete host;
    fs::remove_all(root);
  }

  void SetUp() override {
    program = root / "installed" / "maculon";
    test::write_bytes(program, kInstalled);
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  }

  // Publishes `feed` under `name` and returns its address.
  static std::string publish(const std::string& name, const std::string& feed) {
    test::write_bytes(root / "site" / name, feed);
    return host->url(name);
  }

  static std::string feed_for(const std::string& version, const std::string& url, const std::string& signature) {
    return Json{{"version", version},
                {"notes", "notes of " + version},
                {"pub_date", "2025-06-01T08:00:00Z"},
                {"platforms", {{running_target(), {{"url", url}, {"signature", signature}}}}}}
        .dump();
  }

  // The signature of `file` for the release `version`, named in its trusted comment.
  static std::string signature_of(const std::string& file, const std::string& version, const std::string& key = "release",
                                  test::SignatureForm form = test::SignatureForm::kPrehashed) {
    return test::sign(root / "site" / file, key, form, "timestamp:1700000000\tfile:" + file + "\tversion:" + version);
  }

  std::unique_ptr<Updater> updater_for(const std::string& endpoint, std::string ca = "authority",
                                       std::chrono::milliseconds total_timeout = 60s) {
    return std::make_unique<Updater>(
        UpdaterConfig{.endpoint = endpoint,
                      .public_key = test::public_key("release"),
                      .current_version = "0.2.0",
                      .target = running_target(),
                      .https = {.trusted_ca_file = test::fixture(ca + ".pem").string(),
                                 .stall_timeout = 1500ms,
                                 .total_timeout = total_timeout}},
        resources, create_package_installer(program, [] { FAIL() << "nothing may end the program here"; }));
  }

  // Checks `endpoint`, expecting an update, and installs it; the installer's error, if any.
  std::optional<std::string> check_and_install(const std::string& endpoint,
                                               std::chrono::milliseconds total_timeout = 60s) {
    auto updater = updater_for(endpoint, "authority", total_timeout);
    const Json update = updater->check();
    EXPECT_TRUE(update.is_object()) << endpoint;
    if (!update.is_object()) return "no update";
    try {
      updater->download_and_install(update["rid"].get<uint32_t>(), [&](const Json& event) { events.push_back(event); });
      return std::nullopt;
    } catch (const UpdateError& error) {
      return error.what();
    }
  }

  void expect_installed_program_unchanged() {
    EXPECT_EQ(test::read_text(program), kInstalled);
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "installed"), fs::directory_iterator()), 1);
  }

  static constexpr const char* kInstalled = "#!/bin/sh\necho old program\n";
  static inline fs::path root;
  static inline ReleaseHost* host = nullptr;
  std::shared_ptr<ResourceTable> resources = std::make_shared<ResourceTable>();
  fs::path program;
  std::vector<Json> events;
};

TEST_F(UpdateLoopbackTest, ANewerReleaseIsOfferedDownloadedVerifiedAndInstalled) {
  const std::string endpoint =
      publish("newer.json", feed_for("0.3.0", host->url("package.bin"), signature_of("package.bin", "0.3.0")));
  auto updater = updater_for(endpoint);
  const Json update = updater->check();
  ASSERT_TRUE(update.is_object());
  EXPECT_EQ(update["currentVersion"], "0.2.0");
  EXPECT_EQ(update["version"], "0.3.0");
  EXPECT_EQ(update["date"], "2025-06-01T08:00:00Z");
  EXPECT_EQ(update["body"], "notes of 0.3.0");
  EXPECT_EQ(update["rawJson"], Json::parse(test::read_text(root / "site" / "newer.json")));

  // The package arrives in a file of its own beside the program, not in memory.
  size_t most_entries = 0;
  updater->download_and_install(update["rid"].get<uint32_t>(), [&](const Json& event) {
    events.push_back(event);
    most_entries = std::max<size_t>(most_entries, std::distance(fs::directory_iterator(root / "installed"),
                                                                fs::directory_iterator()));
  });
  EXPECT_EQ(most_entries, 2u);
  EXPECT_EQ(test::read_bytes(program), test::read_bytes(root / "site" / "package.bin"));
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "installed"), fs::directory_iterator()), 1);
  EXPECT_EQ(fs::status(program).permissions(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);

  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), Json({{"event", "Started"}, {"data", {{"contentLength", 300000}}}}));
  EXPECT_EQ(events.back(), Json({{"event", "Finished"}}));
  size_t received = 0;
  for (size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i]["event"], "Progress");
    received += events[i]["data"]["chunkLength"].get<size_t>();
  }
  EXPECT_EQ(received, 300000u);
}

TEST_F(UpdateLoopbackTest, TopLevelPackagesPlainSignaturesRedirectsAndSlowDownloadsInstall) {
  // A slow download takes longer than the stall time-out in all but never stops moving.
  const std::pair<const char*, std::string> feeds[] = {
      {"top-level.json", Json{{"name", "0.2.1"}, {"url", host->url("small.bin")},
                              {"signature", signature_of("small.bin", "0.2.1")}}.dump()},
      {"plain.json", feed_for("1.0.0", host->url("small.bin"),
                              signature_of("small.bin", "1.0.0", "release", test::SignatureForm::kPlain))},
      {"redirect.json", feed_for("0.3.0-beta.1+7", host->url("redirect/small.bin"), signature_of("small.bin", "0.3.0-beta.1+7"))},
      {"slow.json", feed_for("0.3.0", host->url("slow/small.bin"), signature_of("small.bin", "0.3.0"))},
  };
  for (const auto& [name, feed] : feeds) {
    SetUp();
    EXPECT_EQ(check_and_install(publish(name, feed)), std::nullopt) << name;
    EXPECT_EQ(test::read_text(program), test::read_text(root / "site" / "small.bin")) << name;
  }
}

TEST_F(UpdateLoopbackTest, EqualAndOlderVersionsOfferNothing) {
  for (const char* version : {"0.2.0", "0.2.0+rebuild", "0.1.9", "0.2.0-rc.1", "0.0.1"}) {
    // Without an entry for this platform too: only a newer release needs one.
    const std::string endpoint = publish("same.json", Json{{"version", version}}.dump());
    EXPECT_EQ(updater_for(endpoint)->check(), Json(nullptr)) << version;
  }
}

TEST_F(UpdateLoopbackTest, FailedChecksAreErrors) {
  const std::string unsigned_package = feed_for("0.3.0", host->url("package.bin"), "c2ln");
  const std::pair<const char*, std::string> refused[] = {
      {"a missing feed", host->url("missing.json")},
      {"a malformed feed", publish("malformed.json", "{\"version\": \"0.3.0\", ")},
      {"a feed that is not an object", publish("list.json", "[\"0.3.0\"]")},
      {"a version of the wrong type", publish("number.json", R"({"version": 3})")},
      {"a newer release without this platform",
       publish("other-platform.json", Json{{"version", "0.3.0"},
                                           {"platforms", {{"plan9-mips", {{"url", host->url("package.bin")},
                                                                          {"signature", "c2ln"}}}}}}
                                          .dump())},
      {"a huge feed", publish("huge.json", R"({"version": "0.3.0", "notes": ")" + std::string(3 << 20, 'n') + "\"}")},
      {"a feed that stalls", host->url("stall/malformed.json")},
      {"a plain-HTTP feed address", "http://localhost:" + std::to_string(host->port()) + "/same.json"},
      {"a feed address of another scheme", "file://" + (root / "site" / "same.json").string()},
      {"a feed redirected to plain HTTP", host->url("redirect-http/same.json")},
      {"no server", "https://localhost:1/latest.json"},
  };
  for (const auto& [what, endpoint] : refused) {
    EXPECT_THROW(updater_for(endpoint)->check(), UpdateError) << what;
  }
  const std::string same = publish("same.json", R"({"version": "0.2.0"})");
  EXPECT_EQ(updater_for(same)->check(), Json(nullptr));  // the server itself answers
  expect_installed_program_unchanged();
}

TEST_F(UpdateLoopbackTest, TheServerMustProveItsNameWithATrustedCertificate) {
  const std::string feed = publish("same.json", R"({"version": "0.2.0"})");
  for (const char* certificate : {"stranger_server", "wrong_host"}) {
    ReleaseHost impostor(root / "site", certificate);
    EXPECT_THROW(updater_for(impostor.url("same.json"))->check(), UpdateError) << certificate;
  }
  // The system's authorities do not know the test authority either.
  EXPECT_THROW(
      Updater(UpdaterConfig{.endpoint = feed, .public_key = test::public_key("release"), .current_version = "0.2.0",
                            .target = running_target(), .https = {}},
              resources, create_package_installer(program, {}))
          .check(),
      UpdateError);
}

TEST_F(UpdateLoopbackTest, FailedInstallsAreErrorsAndLeaveTheInstalledProgramUnchanged) {
  const std::string good = signature_of("package.bin", "0.3.0");
  const std::pair<const char*, std::string> refused[] = {
      {"another key", feed_for("0.3.0", host->url("package.bin"), signature_of("package.bin", "0.3.0", "other"))},
      // The right key, but the package is signed as another release than the feed offers.
      {"an older release offered as newer", feed_for("9.9.9", host->url("package.bin"), signature_of("package.bin", "0.1.0"))},
      {"a release signed for no version",
       feed_for("0.3.0", host->url("package.bin"), test::sign(root / "site" / "package.bin", "release"))},
      {"a plain signature for another version",
       feed_for("0.3.0", host->url("package.bin"),
                signature_of("package.bin", "0.3.1", "release", test::SignatureForm::kPlain))},
      {"a corrupted package", feed_for("0.3.0", host->url("corrupted.bin"), good)},
      {"a truncated download", feed_for("0.3.0", host->url("truncate/package.bin"), good)},
      {"a stalled download", feed_for("0.3.0", host->url("stall/package.bin"), good)},
      {"a missing package", feed_for("0.3.0", host->url("missing.bin"), good)},
      {"a plain-HTTP package", feed_for("0.3.0", "http://localhost:" + std::to_string(host->port()) + "/package.bin",
                                        good)},
      {"a package redirected to plain HTTP", feed_for("0.3.0", host->url("redirect-http/package.bin"), good)},
      {"a signature that does not decode", feed_for("0.3.0", host->url("package.bin"), "%%% not base64 %%%")},
      {"an empty signature", feed_for("0.3.0", host->url("package.bin"), "")},
  };
  for (const auto& [what, feed] : refused) {
    events.clear();
    const auto error = check_and_install(publish("refused.json", feed));
    EXPECT_TRUE(error.has_value()) << what;
    expect_installed_program_unchanged();
  }
  // A download that keeps moving, never stalling, but outlasts the overall limit.
  const auto error =
      check_and_install(publish("refused.json", feed_for("0.3.0", host->url("slow/package.bin"), good)), 2s);
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("did not finish in time"), std::string::npos) << *error;
  expect_installed_program_unchanged();
}

TEST_F(UpdateLoopbackTest, DownloadThenInstallByResourceIdAndCloseThem) {
  const std::string endpoint =
      publish("newer.json", feed_for("0.3.0", host->url("small.bin"), signature_of("small.bin", "0.3.0")));
  auto updater = updater_for(endpoint);
  const uint32_t update = updater->check()["rid"].get<uint32_t>();
  const uint32_t bytes = updater->download(update, [&](const Json& event) { events.push_back(event); });
  // Downloading alone installs nothing; the verified package waits beside the program.
  EXPECT_EQ(test::read_text(program), kInstalled);
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "installed"), fs::directory_iterator()), 2);
  // One that is given up is removed.
  const uint32_t given_up = updater->download(update, [](const Json&) {});
  EXPECT_TRUE(resources->close(given_up));
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "installed"), fs::directory_iterator()), 2);
  EXPECT_THROW(updater->install(bytes, update), UpdateError);  // ids the wrong way round
  EXPECT_THROW(updater->install(update, 9999), UpdateError);
  updater->install(update, bytes);
  EXPECT_EQ(test::read_text(program), test::read_text(root / "site" / "small.bin"));

  EXPECT_TRUE(resources->close(bytes));
  EXPECT_TRUE(resources->close(update));
  EXPECT_FALSE(resources->close(update));
  EXPECT_THROW(updater->download(update, [](const Json&) {}), UpdateError);
}

}  // namespace
}  // namespace maculon
