/*
 * Implements ReplacementFile with POSIX calls. The constructor records the target's permission
 * bits and creates a uniquely named hidden file in the target's folder. append writes the new
 * bytes to it, and replace_target renames it over the target. Keeping the new file in the same
 * folder keeps the rename within one file system, where it replaces the target in one step. The
 * destructor removes the new file unless the rename succeeded.
 */
#include "update/atomic_file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "update/update_error.h"

namespace maculon {
namespace {

[[noreturn]] void fail(const std::string& what, int error) {
  throw UpdateError(what + ": " + std::strerror(error));
}

std::filesystem::path folder_of(const std::filesystem::path& target) {
  return target.has_parent_path() ? target.parent_path() : ".";
}

}  // namespace

ReplacementFile::ReplacementFile(std::filesystem::path target) : target_(std::move(target)) {
  struct stat original;
  if (::stat(target_.c_str(), &original) != 0) fail("cannot read " + target_.string(), errno);
  // Keeps the permission, set-user-ID, set-group-ID and sticky bits and drops the file-type bits.
  permissions_ = original.st_mode & 07777;
  std::string temporary = folder_of(target_).string() + "/." + target_.filename().string() + ".update-XXXXXX";
  // mkstemp fills in the six X's in place, so path_ is taken from the string afterwards.
  fd_ = ::mkstemp(temporary.data());
  if (fd_ < 0) fail("cannot create the new program beside " + target_.string(), errno);
  path_ = temporary;
}

ReplacementFile::~ReplacementFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!replaced_) ::unlink(path_.c_str());
}

void ReplacementFile::append(std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      fail("cannot write the new program", errno);
    }
    bytes = bytes.subspan(static_cast<size_t>(written));
  }
}

void ReplacementFile::replace_target() {
  // Set before the rename because mkstemp creates the file readable and writable by its owner
  // only.
  if (::fchmod(fd_, permissions_) != 0) fail("cannot set the new program's permissions", errno);
  // Flushing before the rename keeps a crash from leaving the target renamed but its bytes
  // unwritten.
  if (::fsync(fd_) != 0) fail("cannot flush the new program to disk", errno);
  const int closed = ::close(fd_);
  // Cleared before the result is checked so the destructor never closes the descriptor a second
  // time.
  fd_ = -1;
  if (closed != 0) fail("cannot close the new program", errno);
  if (::rename(path_.c_str(), target_.c_str()) != 0) {
    fail("cannot put the new program in place of " + target_.string(), errno);
  }
  replaced_ = true;
  // Make the rename itself durable; the replacement has happened either way.
  const int directory_fd = ::open(folder_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory_fd >= 0) {
    ::fsync(directory_fd);
    ::close(directory_fd);
  }
}

}  // namespace maculon
