// The HTTPS client on Windows, with WinHTTP: the same rules as everywhere (https only, redirects
// included; certificate and host name always checked by the system; a transfer that receives nothing
// for the stall time-out abandoned, and so is one that has not ended within the overall time limit).
// Certificate authorities other than the system's are not supported.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "platform/windows/wide_text.h"
#include "update/https_client.h"
#include "update/update_error.h"

namespace maculon {
namespace {

// Lets unique_ptr close WinHTTP handles. The handles below are destroyed in reverse order:
// request, then connection, then session.
struct HandleCloser {
  void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Must run straight after the failing WinHTTP call, before anything can overwrite the thread's
// last error; a time-out gets its own message.
[[noreturn]] void fail(const std::string& url) {
  const DWORD error = GetLastError();
  if (error == ERROR_WINHTTP_TIMEOUT) throw UpdateError(url + " stopped sending");
  throw UpdateError(url + ": the transfer failed (WinHTTP error " + std::to_string(error) + ")");
}

}  // namespace

HttpsClient::HttpsClient(HttpsOptions options) : options_(std::move(options)) {}

void HttpsClient::get(const std::string& url, size_t max_bytes, const BodySink& sink,
                      const TransferProgress& progress) const {
  // The overall deadline starts before the address is checked, so connecting also counts against
  // it.
  const auto deadline = std::chrono::steady_clock::now() + options_.total_timeout;
  const std::wstring address = widen(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // Lengths of -1 ask WinHttpCrackUrl for pointers into `address` instead of copies, so host and
  // path are built from those pointers while `address` lives.
  parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(address.c_str(), 0, 0, &parts) || parts.nScheme != INTERNET_SCHEME_HTTPS) {
    throw UpdateError(url + " is not a secure (https) address");
  }
  if (!options_.trusted_ca_file.empty()) {
    throw UpdateError("certificate authorities other than the system's are not supported on Windows");
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  const std::wstring path = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                            std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);

  const Handle session(WinHttpOpen(L"Maculon", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                   WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) fail(url);
  // The stall time is clamped to the total limit, and its count is used for all four WinHTTP
  // time-outs, which WinHTTP reads as milliseconds.
  const int stall = static_cast<int>(std::min(options_.stall_timeout, options_.total_timeout).count());
  // Redirects are followed, except from https to http.
  DWORD redirects = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
  if (!WinHttpSetTimeouts(session.get(), stall, stall, stall, stall) ||
      !WinHttpSetOption(session.get(), WINHTTP_OPTION_REDIRECT_POLICY, &redirects, sizeof redirects)) {
    fail(url);
  }
  const Handle connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) fail(url);
  const Handle request(WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                          WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
  if (!request || !WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !WinHttpReceiveResponse(request.get(), nullptr)) {
    fail(url);
  }

  DWORD status = 0;
  DWORD size = sizeof status;
  if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    fail(url);
  }
  // Only 2xx is success; 304 and 404 alike throw with their status.
  if (status < 200 || status > 299) throw UpdateError(url + " answered with status " + std::to_string(status));
  uint64_t length = 0;
  size = sizeof length;
  // Without a Content-Length the query fails and the length stays unknown (null in the Started
  // event); the limit is then enforced only while reading.
  const bool has_length =
      WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER64,
                          WINHTTP_HEADER_NAME_BY_INDEX, &length, &size, WINHTTP_NO_HEADER_INDEX);
  const std::string too_large = url + " answered with more than " + std::to_string(max_bytes) + " bytes";
  if (has_length && length > max_bytes) throw UpdateError(too_large);
  if (progress.on_start) progress.on_start(has_length ? std::optional<uint64_t>(length) : std::nullopt);

  uint64_t total = 0;
  // A 64 KiB buffer on the stack; each sink call receives at most this much.
  uint8_t chunk[1 << 16];
  for (;;) {
    DWORD received = 0;
    if (!WinHttpReadData(request.get(), chunk, sizeof chunk, &received)) fail(url);
    // A read of zero bytes marks the end of the body.
    if (received == 0) break;
    total += received;
    // Counted before the piece is handed on, so the sink never receives more than max_bytes in
    // total.
    if (total > max_bytes) throw UpdateError(too_large);
    sink(std::span<const uint8_t>(chunk, received));
    if (progress.on_chunk) progress.on_chunk(received);
    // The deadline is checked only between reads; a single read is bounded by the stall time-out
    // instead.
    if (std::chrono::steady_clock::now() > deadline) throw UpdateError(url + " did not finish in time");
  }
}

}  // namespace maculon
