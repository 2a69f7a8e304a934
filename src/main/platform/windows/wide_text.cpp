/*
 * Converts text between UTF-8 and UTF-16 with the Win32 conversion calls, each in two passes: a
 * first call with no buffer returns the needed length, and a second fills a string of exactly that
 * size.
 */
#include "platform/windows/wide_text.h"

#include <windows.h>

namespace maculon {

std::wstring widen(std::string_view text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  // A zero length, which the first call returns for empty or unconvertible input, leaves the
  // result empty.
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string narrow(std::wstring_view text) {
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), length, nullptr, nullptr);
  return utf8;
}

}  // namespace maculon
