/*
 * Implements HttpsClient::get with libcurl's easy interface. One Transfer per call carries the
 * size limit, the caller's sink and progress callbacks, and the time of the last activity. curl
 * hands it to on_body, on_header and on_tick, which record in its flags why a transfer was cut
 * short. After curl_easy_perform returns, get turns those flags and curl's result into UpdateError
 * in an order that names the first cause, then checks the status code.
 */
#include "update/https_client.h"

#include <curl/curl.h>

#include <cctype>
#include <exception>
#include <memory>
#include <mutex>

#include "update/update_error.h"

namespace maculon {
namespace {

using Clock = std::chrono::steady_clock;

// Shared by the three callbacks through curl's user-data pointer; it lives on get's stack while
// curl_easy_perform runs.
struct Transfer {
  size_t max_bytes;
  const TransferProgress* progress;
  const BodySink* sink;
  CURL* curl;
  size_t received = 0;
  std::exception_ptr sink_failure{};
  Clock::time_point last_activity = Clock::now();
  bool started = false;
  bool too_large = false;
  bool stalled = false;
  std::chrono::milliseconds stall_timeout;

  // Reports on_start once: at the first body chunk or, for an empty body, after a successful
  // answer. A length curl does not know (-1) is passed as nullopt.
  void start() {
    if (started) return;
    started = true;
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (progress->on_start) progress->on_start(length >= 0 ? std::optional<uint64_t>(length) : std::nullopt);
  }
};

// curl always passes a size of 1, so length is the byte count. The limit is checked before start
// and the sink, so an oversized chunk reaches neither.
size_t on_body(char* data, size_t, size_t length, void* state) {
  auto* transfer = static_cast<Transfer*>(state);
  transfer->last_activity = Clock::now();
  if (transfer->received + length > transfer->max_bytes) {
    transfer->too_large = true;
    return CURL_WRITEFUNC_ERROR;
  }
  transfer->start();
  transfer->received += length;
  // An exception cannot pass through curl, so it is kept and rethrown by get after
  // curl_easy_perform returns.
  try {
    (*transfer->sink)({reinterpret_cast<const uint8_t*>(data), length});
  } catch (...) {
    transfer->sink_failure = std::current_exception();
    return CURL_WRITEFUNC_ERROR;
  }
  if (transfer->progress->on_chunk) transfer->progress->on_chunk(length);
  return length;
}

// Headers count as activity, so a server that is still sending them is not taken as stalled.
size_t on_header(char*, size_t, size_t length, void* state) {
  static_cast<Transfer*>(state)->last_activity = Clock::now();
  return length;
}

// Called periodically by curl. A nonzero result aborts the transfer, and the flag tells get that
// the abort was a stall.
int on_tick(void* state, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(state);
  transfer->stalled = Clock::now() - transfer->last_activity > transfer->stall_timeout;
  return transfer->stalled ? 1 : 0;
}

bool is_https(const std::string& url) {
  constexpr std::string_view kScheme = "https://";
  if (url.size() <= kScheme.size()) return false;
  for (size_t i = 0; i < kScheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
  }
  return true;
}

void start_curl() {
  static std::once_flag started;
  // If curl_global_init fails the lambda throws, and call_once then lets a later call try again.
  std::call_once(started, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw UpdateError("the transfer library cannot start");
  });
}

}  // namespace

HttpsClient::HttpsClient(HttpsOptions options) : options_(std::move(options)) {}

void HttpsClient::get(const std::string& url, size_t max_bytes, const BodySink& sink,
                      const TransferProgress& progress) const {
  if (!is_https(url)) throw UpdateError(url + " is not a secure (https) address");
  start_curl();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) throw UpdateError("the transfer library cannot start");
  Transfer transfer{.max_bytes = max_bytes,
                    .progress = &progress,
                    .sink = &sink,
                    .curl = curl.get(),
                    .stall_timeout = options_.stall_timeout};
  char error[CURL_ERROR_SIZE] = "";

  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  // Restricting both the first request and redirects to https keeps a redirect from leading to
  // plain http.
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // Turns answers of 400 and above into a curl error; the status check at the end catches any
  // other non-2xx answer.
  curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  // With a file given, only its authorities are used, because setting CAPATH to null drops the
  // default directory.
  if (!options_.trusted_ca_file.empty()) {
    curl_easy_setopt(handle, CURLOPT_CAINFO, options_.trusted_ca_file.c_str());
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
  }
  // Keeps curl's timeouts from using signals, which matters when get runs off the main thread.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.stall_timeout.count()));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.total_timeout.count()));
  // Progress reporting must be on for on_tick to be called at all.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &on_tick);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
  // Lets curl refuse an answer whose announced length exceeds the limit before the body arrives,
  // for limits that curl_off_t can hold.
  if (max_bytes <= static_cast<size_t>(INT64_MAX)) {
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));
  }

  const CURLcode result = curl_easy_perform(handle);
  // The sink's own exception comes first, since its abort makes curl report only a write error.
  if (transfer.sink_failure) std::rethrow_exception(transfer.sink_failure);
  if (transfer.too_large || result == CURLE_FILESIZE_EXCEEDED) {
    throw UpdateError(url + " answered with more than " + std::to_string(max_bytes) + " bytes");
  }
  if (transfer.stalled) throw UpdateError(url + " stopped sending");
  if (result == CURLE_OPERATION_TIMEDOUT) {
    throw UpdateError(url + " did not finish in time: " + std::string(error[0] != '\0' ? error : ""));
  }
  if (result != CURLE_OK) {
    throw UpdateError(url + ": " + (error[0] != '\0' ? std::string(error) : curl_easy_strerror(result)));
  }
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) throw UpdateError(url + " answered with status " + std::to_string(status));
  // Reports on_start for a successful answer with no body, which on_body never saw.
  transfer.start();
}

}  // namespace maculon
