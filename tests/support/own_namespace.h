#pragma once
// For tests that run their own binary again inside a network namespace they
// make themselves (`unshare --user --map-root-user --net`), so that nothing
// they do reaches the machine's own interfaces.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tests {

// The path of the running test binary ("" when it cannot be read).
inline std::string selfPath() {
  char path[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

// The exit status of a shell command, -1 when it did not run or was killed.
inline int runShell(const std::string& command) {
  const int status = std::system(command.c_str());
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Why namespaces cannot be had here, or nothing when they can.
inline std::optional<std::string> namespacesRefused() {
  if (runShell("unshare --user --map-root-user --net true >/dev/null 2>&1") != 0) {
    return "network namespaces are refused here (unshare --user --map-root-user --net failed)";
  }
  if (runShell("unshare --user --map-root-user --net ip link set lo up >/dev/null 2>&1") != 0) {
    return "the ip command does not work in a network namespace here";
  }
  return std::nullopt;
}

}  // namespace tests
