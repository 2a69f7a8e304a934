/*
 * Implements OutputFile. The constructor checks the target name and creates a unique hidden
 * temporary beside it with mkstemp. append writes to that file, and commit flushes, syncs and
 * closes it before putting it in place. Without replace, a hard link fails with EEXIST when the
 * name appeared meanwhile, so an existing file survives; with replace, rename swaps the file in.
 * The destructor removes a temporary that was never committed. Standard output skips the temporary
 * and is only flushed.
 */
#include "output_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "input_error.h"
#include "options.h"

namespace cli {
namespace {

// Reads errno for the system's error text, so it must be called before anything else can change
// errno.
std::string failure(const std::filesystem::path& path, const char* what) {
  return path.string() + ": " + what + ": " + std::strerror(errno);
}

}  // namespace

void check_not_taken(const std::filesystem::path& path, bool replace) {
  std::error_code error;
  if (!replace && path != kStandardOutput && std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
    throw InputError(path.string() + " exists (--force replaces it)");
  }
}

OutputFile::OutputFile(std::filesystem::path path, bool replace) : path_(std::move(path)), replace_(replace) {
  if (path_ == kStandardOutput) {
    stream_ = stdout;
    return;
  }
  check_not_taken(path_, replace_);
  // Keeping the temporary in the target's directory keeps link and rename on one file system.
  // mkstemp fills in the six Xs in place.
  std::string pattern = (path_.parent_path() / ("." + path_.filename().string() + ".XXXXXX")).string();
  const int descriptor = mkstemp(pattern.data());
  if (descriptor < 0) throw InputError(failure(path_, "cannot be written"));
  staging_ = pattern;
  stream_ = fdopen(descriptor, "wb");
  if (stream_ == nullptr) {
    ::close(descriptor);
    throw InputError(failure(path_, "cannot be written"));
  }
}

OutputFile::~OutputFile() {
  if (stream_ != nullptr && stream_ != stdout) std::fclose(stream_);
  if (!staging_.empty() && !committed_) ::unlink(staging_.c_str());
}

void OutputFile::append(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stream_) != text.size()) throw InputError(failure(path_, "cannot be written"));
}

void OutputFile::commit() {
  if (stream_ == stdout) {
    if (std::fflush(stdout) != 0) throw InputError(failure(path_, "standard output cannot be written"));
    committed_ = true;
    return;
  }
  if (stream_ != nullptr) {
    const bool flushed = std::fflush(stream_) == 0 && ::fsync(fileno(stream_)) == 0;
    std::fclose(stream_);
    stream_ = nullptr;
    if (!flushed) throw InputError(failure(path_, "cannot be written"));
  }
  if (replace_) {
    if (::rename(staging_.c_str(), path_.c_str()) != 0) throw InputError(failure(path_, "cannot be put in place"));
  } else {
    // After the link succeeds, both names refer to the same file, so dropping the temporary name
    // leaves only the target.
    if (::link(staging_.c_str(), path_.c_str()) != 0) {
      throw InputError(errno == EEXIST ? path_.string() + " exists (--force replaces it)" : failure(path_, "cannot be put in place"));
    }
    ::unlink(staging_.c_str());
  }
  committed_ = true;
}

void write_output(const std::filesystem::path& path, const std::string& text, bool replace) {
  OutputFile output(path, replace);
  output.append(text);
  output.commit();
}

}  // namespace cli
