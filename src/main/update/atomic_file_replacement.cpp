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

void write_all(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      fail("cannot write the new program", errno);
    }
    bytes = bytes.subspan(static_cast<size_t>(written));
  }
}

}  // namespace

void replace_file_atomically(const std::filesystem::path& target, std::span<const uint8_t> bytes) {
  struct stat original;
  if (::stat(target.c_str(), &original) != 0) fail("cannot read " + target.string(), errno);

  const std::filesystem::path directory = target.has_parent_path() ? target.parent_path() : ".";
  std::string temporary = directory.string() + "/." + target.filename().string() + ".update-XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) fail("cannot create the new program beside " + target.string(), errno);
  try {
    write_all(fd, bytes);
    if (::fchmod(fd, original.st_mode & 07777) != 0) fail("cannot set the new program's permissions", errno);
    if (::fsync(fd) != 0) fail("cannot flush the new program to disk", errno);
  } catch (...) {
    ::close(fd);
    ::unlink(temporary.c_str());
    throw;
  }
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    fail("cannot close the new program", error);
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    fail("cannot put the new program in place of " + target.string(), error);
  }
  // Make the rename itself durable; the replacement has happened either way.
  const int directory_fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory_fd >= 0) {
    ::fsync(directory_fd);
    ::close(directory_fd);
  }
}

}  // namespace maculon
