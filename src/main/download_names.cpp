#include "download_names.h"

#include <cctype>
#include <string>

namespace maculon {
namespace {

constexpr size_t kMaxExtensionBytes = 32;

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The first `bytes` bytes of `text` or fewer, never ending inside a UTF-8 character.
std::string_view utf8_prefix(std::string_view text, size_t bytes) {
  if (text.size() <= bytes) return text;
  while (bytes > 0 && is_continuation_byte(text[bytes])) --bytes;
  return text.substr(0, bytes);
}

// The name split before its last dot, when what follows is a short extension.
std::pair<std::string_view, std::string_view> split_extension(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot > kMaxExtensionBytes) return {name, {}};
  return {name.substr(0, dot), name.substr(dot)};
}

// `stem` shortened so that stem + suffix + extension fits a file name.
std::string fitted_name(std::string_view stem, std::string_view suffix, std::string_view extension) {
  const size_t room = kMaxFileNameBytes - suffix.size() - extension.size();
  std::string name(utf8_prefix(stem, room));
  name += suffix;
  name += extension;
  return name;
}

bool is_control(std::string_view text, size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c < 0x20 || c == 0x7f) return true;
  // C1 controls, U+0080 to U+009F, are 0xC2 0x80 to 0xC2 0x9F in UTF-8.
  return c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
         static_cast<unsigned char>(text[i + 1]) >= 0x80;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Windows' device names, which no file may take, whatever its extension.
bool is_reserved_device_name(std::string_view stem) {
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (equals_ignoring_case(stem, device)) return true;
  }
  if (stem.size() < 4 || !(equals_ignoring_case(stem.substr(0, 3), "COM") || equals_ignoring_case(stem.substr(0, 3), "LPT"))) {
    return false;
  }
  const std::string_view number = stem.substr(3);
  return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') ||
         number == "\u00b9" || number == "\u00b2" || number == "\u00b3";  // superscript one to three
}

// The name under the rules of Windows' file systems: no character Windows forbids, no trailing dots
// or spaces, no device name.
std::string within_windows_rules(std::string name) {
  for (char& c : name) {
    if (std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) c = '_';
  }
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  if (is_reserved_device_name(std::string_view(name).substr(0, name.find('.')))) name = "_" + name;
  return name;
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  const size_t separator = suggested.find_last_of("/\\");
  if (separator != std::string_view::npos) suggested.remove_prefix(separator + 1);
  std::string name;
  for (size_t i = 0; i < suggested.size(); ++i) {
    if (is_control(suggested, i)) {
      i += static_cast<unsigned char>(suggested[i]) == 0xC2 ? 1 : 0;
      continue;
    }
    name += suggested[i];
  }
  while (!name.empty() && (name.front() == '.' || name.front() == ' ')) name.erase(0, 1);
  if (name.empty()) return "download";
  const auto [stem, extension] = split_extension(name);
  name = within_windows_rules(fitted_name(stem, {}, extension));
  return name.empty() ? "download" : name;
}

std::optional<std::filesystem::path> free_download_path(const std::filesystem::path& folder, std::string_view name,
                                                        const PathTaken& taken) {
  const auto [stem, extension] = split_extension(name);
  for (unsigned n = 0;; ++n) {
    const std::string suffix = n == 0 ? std::string() : " (" + std::to_string(n) + ")";
    const std::string candidate_name = fitted_name(stem, suffix, extension);
    // The name is UTF-8 on every platform, whatever the system's narrow encoding.
    const std::filesystem::path candidate = folder / std::u8string(candidate_name.begin(), candidate_name.end());
    const std::optional<bool> is_taken = taken(candidate);
    if (!is_taken) return std::nullopt;
    if (!*is_taken) return candidate;
  }
}

std::optional<std::filesystem::path> choose_download_destination(const std::filesystem::path& folder,
                                                                 std::string_view suggested, std::string& failure) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    failure = "cannot make the download folder " + folder.string() + ": " + error.message();
    return std::nullopt;
  }
  std::optional<std::filesystem::path> path = free_download_path(folder, safe_download_name(suggested), path_taken_on_disk);
  if (!path) failure = "cannot examine the download folder " + folder.string();
  return path;
}

std::optional<bool> path_taken_on_disk(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
  if (status.type() == std::filesystem::file_type::not_found) return false;
  if (error) return std::nullopt;
  return true;
}

}  // namespace maculon
