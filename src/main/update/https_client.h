// Fetches documents and packages over HTTPS (libcurl; WinHTTP on Windows): only https addresses (redirects included),
// the server's certificate and host name always checked, a transfer that receives nothing for the
// stall time-out abandoned, and so is one that has not ended within the overall time limit.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace maculon {

struct HttpsOptions {
  // Certificate authorities to trust instead of the system's (a PEM file); empty for the system's.
  std::string trusted_ca_file;
  std::chrono::milliseconds stall_timeout{std::chrono::minutes(1)};
  std::chrono::milliseconds total_timeout{std::chrono::hours(1)};
};

struct TransferProgress {
  std::function<void(std::optional<uint64_t> content_length)> on_start;  // before the first chunk
  std::function<void(size_t chunk_length)> on_chunk;
};

// Receives the body piece by piece; throws to abandon the transfer.
using BodySink = std::function<void(std::span<const uint8_t> piece)>;

class HttpsClient {
 public:
  explicit HttpsClient(HttpsOptions options);

  // The body of a successful (2xx) answer to a GET of `url`. Throws UpdateError when the address is
  // not https, the server cannot be reached or proven, the answer is not a success, the body would
  // exceed `max_bytes`, the transfer is cut short, nothing arrives for the stall time-out, or the
  // transfer outlasts the overall time limit.
  std::vector<uint8_t> get(const std::string& url, size_t max_bytes, const TransferProgress& progress = {}) const;
  // The same, handing the body to `sink` as it arrives instead of keeping it; an exception thrown by
  // the sink ends the transfer and is thrown on.
  void get(const std::string& url, size_t max_bytes, const BodySink& sink, const TransferProgress& progress) const;

 private:
  HttpsOptions options_;
};

inline std::vector<uint8_t> HttpsClient::get(const std::string& url, size_t max_bytes,
                                             const TransferProgress& progress) const {
  std::vector<uint8_t> body;
  get(url, max_bytes, [&](std::span<const uint8_t> piece) { body.insert(body.end(), piece.begin(), piece.end()); },
      progress);
  return body;
}

}  // namespace maculon
