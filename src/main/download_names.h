// Where a download is saved: the user's download folder, under a name that no existing file has.
#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace maculon {

// The longest file name the file systems take, in bytes.
inline constexpr size_t kMaxFileNameBytes = 255;

// The file name the page suggested, reduced to a plain name: no folders, nothing hidden, no control
// characters, at most kMaxFileNameBytes bytes with its extension kept and no character cut in half, and
// nothing that any platform's file system refuses (none of the characters or device names Windows
// refuses, no trailing dots or spaces); "download" when nothing usable is left.
std::string safe_download_name(std::string_view suggested);

// Whether a path is taken; nullopt when that cannot be told (no permission, a link loop, ...).
using PathTaken = std::function<std::optional<bool>(const std::filesystem::path&)>;

// `folder / name`, or the first free "stem (n)ext" beside it, n = 1, 2, ..., as seen by `taken`, with
// the stem shortened where the number would make the name too long. Nullopt when `taken` cannot tell.
std::optional<std::filesystem::path> free_download_path(const std::filesystem::path& folder, std::string_view name,
                                                        const PathTaken& taken);

// Where a download the page suggested the name `suggested` for is saved in `folder`, which is made
// when missing; nullopt, with the reason in `failure`, when it cannot be saved there. Never throws.
std::optional<std::filesystem::path> choose_download_destination(const std::filesystem::path& folder,
                                                                 std::string_view suggested, std::string& failure);

// Whether `path` exists on the file system, without following a final symbolic link; never throws.
std::optional<bool> path_taken_on_disk(const std::filesystem::path& path);

}  // namespace maculon
