/*
 * Opens a path and examines the open descriptor to say why it cannot be read as a regular file.
 */
#include "shell/readable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace shell {

std::optional<std::string> unreadableFileReason(const std::filesystem::path& file) {
  // Non-blocking, so that a named pipe cannot hold the start.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return "no such file";
    return std::string("cannot be read: ") + std::strerror(errno);
  }
  struct stat info {};
  const int statResult = ::fstat(fd, &info);
  // Saved at once, because close may overwrite errno.
  const int statError = errno;
  ::close(fd);
  if (statResult != 0) return std::string("cannot be read: ") + std::strerror(statError);
  // Opening a folder read-only succeeds, so it is only caught here, by its type.
  if (S_ISDIR(info.st_mode)) return "is a folder, not a file";
  if (!S_ISREG(info.st_mode)) return "is not a regular file";
  return std::nullopt;
}

}  // namespace shell
