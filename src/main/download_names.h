// Where a download is saved: the user's download folder, under a name that no existing file has.
#pragma once
#include <filesystem>
#include <functional>
#include <string_view>

namespace maculon {

// The file name the page suggested, reduced to a plain name (no folders, nothing hidden) that every
// platform's file system accepts (none of the characters or device names Windows refuses, no trailing
// dots or spaces); "download" when nothing usable is left.
std::string safe_download_name(std::string_view suggested);

// `folder / name`, or the first free "stem (n)ext" beside it, n = 1, 2, ..., as seen by `exists`.
std::filesystem::path free_download_path(const std::filesystem::path& folder, std::string_view name,
                                         const std::function<bool(const std::filesystem::path&)>& exists);

}  // namespace maculon
