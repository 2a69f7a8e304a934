/*
 * Registers the router commands through which the page saves and opens files in pieces. For
 * saving, a dialog, a path beside an open target, or the fixed restore copy yields a FileTarget
 * handle in the shared ResourceTable; "analysis|write" appends Base64-decoded pieces and
 * "analysis|commit" writes all gathered bytes through replace_file_whole, via a flushed temporary
 * file and a rename. For opening, a dialog, the startup file or the restore copy is read whole
 * into a FileSource, which "analysis|read" serves in Base64 slices.
 */
#include "analysis_files/analysis_file_commands.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <mutex>
#include <random>
#include <regex>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "bridge/resource_commands.h"
#include "update/base64.h"

namespace maculon {
namespace {

namespace fs = std::filesystem;

// A file the page writes: its bytes gather here and go to disk whole on commit.
class FileTarget final : public Resource {
 public:
  explicit FileTarget(fs::path path) : path_(std::move(path)) {}
  const fs::path& path() const { return path_; }

  void append(std::span<const uint8_t> piece) {
    std::lock_guard lock(mutex_);
    // The limit counts every piece so far; a piece that would pass it is refused and leaves the
    // gathered bytes as they were.
    if (bytes_.size() + piece.size() > kMaxTransferredFileBytes) throw CommandError("the file is too large");
    bytes_.insert(bytes_.end(), piece.begin(), piece.end());
  }

  void commit() {
    std::lock_guard lock(mutex_);
    // The bytes stay after a commit, so committing again writes them again with anything appended
    // since; holding the lock makes appends wait while the disk write runs.
    replace_file_whole(path_, bytes_);
  }

 private:
  fs::path path_;
  std::mutex mutex_;
  std::vector<uint8_t> bytes_;
};

// A file the page reads, read whole when it was opened.
class FileSource final : public Resource {
 public:
  explicit FileSource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::span<const uint8_t> bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

std::string lower_case(std::string text) {
  // tolower gets an unsigned char so bytes above 127 are not passed as negative values.
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

const Json& argument(const CommandContext& context, const char* name) {
  const auto found = context.args().find(name);
  if (found == context.args().end()) throw CommandError(std::string("argument ") + name + " is missing");
  return *found;
}

std::string text_argument(const CommandContext& context, const char* name) {
  const Json& value = argument(context, name);
  if (!value.is_string()) throw CommandError(std::string("argument ") + name + " is not a text");
  return value.get<std::string>();
}

size_t size_argument(const CommandContext& context, const char* name) {
  const Json& value = argument(context, name);
  if (!value.is_number_unsigned()) throw CommandError(std::string("argument ") + name + " is not a size");
  return value.get<size_t>();
}

template <typename T>
std::shared_ptr<T> held(const ResourceTable& resources, const CommandContext& context) {
  // An empty result for the handle is refused with one message, whatever the handle was.
  auto resource = resources.get<T>(resource_id_argument(context, "handle"));
  if (!resource) throw CommandError("there is no such file handle");
  return resource;
}

std::vector<uint8_t> read_whole(const fs::path& path) {
  std::error_code error;
  // The size is checked before anything is allocated, so an oversized file is refused unread; a
  // read that comes up short is an error too.
  const uintmax_t size = fs::file_size(path, error);
  if (error) throw CommandError("cannot read " + path.string() + ": " + error.message());
  if (size > kMaxTransferredFileBytes) throw CommandError("the file is too large");
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    throw CommandError("cannot read " + path.string());
  }
  return bytes;
}

std::string utf8_name(const fs::path& path) {
  const std::u8string name = path.filename().u8string();
  return std::string(name.begin(), name.end());
}

// The page's record of a file opened for it, or null when there is none.
Json opened(ResourceTable& resources, const std::optional<fs::path>& path) {
  // The whole file is read before a handle is added, so a file that cannot be read or is too large
  // leaves the table unchanged.
  if (!path) return nullptr;
  auto source = std::make_shared<FileSource>(read_whole(*path));
  const size_t size = source->bytes().size();
  return {{"handle", resources.add(std::move(source))}, {"name", utf8_name(*path)}, {"size", size}};
}

void flush_to_disk([[maybe_unused]] const fs::path& path) {
#ifndef _WIN32
  // A file that cannot be opened is skipped without error; only a failing fsync throws, and on
  // Windows nothing is flushed.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  const int flushed = ::fsync(fd);
  ::close(fd);
  if (flushed != 0) throw CommandError("cannot flush " + path.string() + " to disk");
#endif
}

}  // namespace

std::optional<fs::path> startup_analysis_file(std::span<const fs::path> arguments) {
  for (const fs::path& argument : arguments) {
    const std::u8string text = argument.u8string();
    // Arguments starting with "-" are skipped, and more than 8 bytes are needed so a name precedes
    // ".maculon", compared without case: "a.MACULON" matches, ".maculon" alone does not.
    if (text.starts_with(u8"-") || text.size() <= 8) continue;
    if (lower_case(std::string(text.end() - 8, text.end())) == ".maculon") return argument;
  }
  return std::nullopt;
}

void replace_file_whole(const fs::path& target, std::span<const uint8_t> bytes) {
  std::error_code error;
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  fs::create_directories(folder, error);
  if (error) throw CommandError("cannot create " + folder.string() + ": " + error.message());
  thread_local std::mt19937_64 random{std::random_device{}()};
  // The temporary file sits in the target's folder so the rename stays on one file system; the
  // random number, from one generator per thread, keeps concurrent writes of one target apart.
  const fs::path temporary = folder / ("." + target.filename().string() + "." + std::to_string(random()) + ".part");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      fs::remove(temporary, error);
      throw CommandError("cannot write " + target.string());
    }
  }
  try {
    // The data reaches the disk before the rename, so the target holds either its old content or
    // the whole new one.
    flush_to_disk(temporary);
  } catch (...) {
    fs::remove(temporary, error);
    throw;
  }
  fs::rename(temporary, target, error);
  if (error) {
    // The reason is kept because the remove below reuses `error`.
    const std::string reason = error.message();
    fs::remove(temporary, error);
    throw CommandError("cannot put " + target.string() + " in place: " + reason);
  }
}

void add_analysis_file_commands(CommandRouter& router, std::shared_ptr<ResourceTable> resources,
                                AnalysisFileSettings settings) {
  auto shared = std::make_shared<AnalysisFileSettings>(std::move(settings));
  // Shared by the startup_file handler so that only the first request gets the file.
  auto startup_taken = std::make_shared<std::atomic<bool>>(false);

  router.add("analysis|choose_save", [resources, shared](const CommandContext& context) -> Json {
    const std::string kind = text_argument(context, "kind");
    if (kind != "analysis" && kind != "image") throw CommandError("argument kind is not analysis or image");
    // A cancelled dialog gives null; nothing is created on disk until commit.
    const auto path = shared->dialogs.choose_save(
        {.title = text_argument(context, "title"), .suggested_name = text_argument(context, "suggestedName")},
        kind == "analysis" ? SavedFileKind::kAnalysis : SavedFileKind::kImage);
    if (!path) return nullptr;
    return {{"handle", resources->add(std::make_shared<FileTarget>(*path))}, {"name", utf8_name(*path)}};
  });

  router.add("analysis|beside", [resources](const CommandContext& context) -> Json {
    // A dot and 1 to 8 letters or digits: ".csv" passes, "csv" and "./x" do not.
    static const std::regex extension_pattern(R"(\.[A-Za-z0-9]{1,8})");
    const std::string extension = text_argument(context, "extension");
    if (!std::regex_match(extension, extension_pattern)) throw CommandError("argument extension is not an extension");
    fs::path beside = held<FileTarget>(*resources, context)->path();
    // For a target /d/run.maculon and ".csv" the new target is /d/run.csv; the first target stays
    // open under its own handle.
    beside.replace_extension(extension);
    return {{"handle", resources->add(std::make_shared<FileTarget>(beside))}};
  });

  router.add("analysis|autosave_target", [resources, shared](const CommandContext&) -> Json {
    // Each call gives a new target at the same path.
    return {{"handle", resources->add(std::make_shared<FileTarget>(shared->restore_copy))}};
  });

  router.add("analysis|write", [resources](const CommandContext& context) -> Json {
    const auto target = held<FileTarget>(*resources, context);
    const auto piece = decode_base64(text_argument(context, "data"));
    if (!piece) throw CommandError("argument data is not Base64");
    target->append(*piece);
    return nullptr;
  });

  router.add("analysis|commit", [resources](const CommandContext& context) -> Json {
    held<FileTarget>(*resources, context)->commit();
    return nullptr;
  });

  router.add("analysis|choose_open", [resources, shared](const CommandContext& context) -> Json {
    return opened(*resources, shared->dialogs.choose_open(text_argument(context, "title")));
  });

  router.add("analysis|startup_file", [resources, shared, startup_taken](const CommandContext&) -> Json {
    // exchange returns the earlier value, so only the first call gets the file; later calls give
    // null even when there was no startup file.
    if (startup_taken->exchange(true)) return nullptr;
    return opened(*resources, shared->startup_file);
  });

  router.add("analysis|autosave_source", [resources, shared](const CommandContext&) -> Json {
    std::error_code error;
    // A missing restore copy, or one that cannot be checked, gives null.
    if (!fs::is_regular_file(shared->restore_copy, error)) return nullptr;
    return opened(*resources, shared->restore_copy);
  });

  router.add("analysis|autosave_discard", [shared](const CommandContext&) -> Json {
    std::error_code error;
    // Removing a file that does not exist is not an error, so discarding twice succeeds.
    fs::remove(shared->restore_copy, error);
    if (error) throw CommandError("cannot remove the restore copy: " + error.message());
    return nullptr;
  });

  router.add("analysis|read", [resources](const CommandContext& context) -> Json {
    const auto bytes = held<FileSource>(*resources, context)->bytes();
    const size_t offset = size_argument(context, "offset");
    const size_t length = size_argument(context, "length");
    // An offset equal to the size is allowed and gives empty data; the length is cut at the end,
    // so 5 bytes at offset 8 of a 10-byte file give 2.
    if (length > kMaxReadPieceBytes) throw CommandError("argument length is larger than one piece");
    if (offset > bytes.size()) throw CommandError("argument offset is past the end of the file");
    return {{"data", encode_base64(bytes.subspan(offset, std::min(length, bytes.size() - offset)))}};
  });
}

}  // namespace maculon
