/*
 * Runs a dbus-daemon as a child process and points the system bus variable at it until it is
 * stopped. start() writes a configuration into a new folder, forks, and blocks until the daemon
 * prints its address on a pipe; stop() ends the child, puts the variable back and removes the
 * folder. The variable belongs to the whole process, so overlapping overrides must end in the
 * reverse order of their start, or an older value replaces a newer one.
 */
#include "tests/support/private_bus.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace tests {

namespace {

const char kConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>custom</type>
  <listen>unix:path=@SOCKET@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_type="method_return"/>
    <allow send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="signal"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
  </policy>
</busconfig>
)";

// Keeps unset apart from empty, so that restoreEnv() can unset a variable that was not there
// before.
std::optional<std::string> getEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

void restoreEnv(const char* name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

}  // namespace

PrivateBus::~PrivateBus() { stop(); }

bool PrivateBus::start(std::string* reason) {
  // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
  char folder[] = "/tmp/private-bus-XXXXXX";
  if (!mkdtemp(folder)) {
    *reason = std::string("no temporary folder: ") + std::strerror(errno);
    return false;
  }
  folder_ = folder;
  const std::string socket = folder_ + "/bus";
  std::string config = kConfig;
  config.replace(config.find("@SOCKET@"), 8, socket);
  const std::string configPath = folder_ + "/bus.conf";
  // The temporary stream closes at the end of this statement, so the configuration is complete
  // before the daemon is forked.
  std::ofstream(configPath) << config;

  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    *reason = "no pipe";
    return false;
  }
  pid_ = fork();
  if (pid_ < 0) {
    *reason = "fork failed";
    return false;
  }
  if (pid_ == 0) {
    close(pipeFds[0]);
    // Its complaints (it may not raise its file limit here) go to a log.
    const std::string logPath = folder_ + "/bus.log";
    if (FILE* log = std::fopen(logPath.c_str(), "w")) dup2(fileno(log), 2);
    // The write end stays open across exec, and the daemon is told its number as text.
    const std::string fd = std::to_string(pipeFds[1]);
    const std::string configArg = "--config-file=" + configPath;
    const std::string printArg = "--print-address=" + fd;
    execlp("dbus-daemon", "dbus-daemon", configArg.c_str(), "--nofork", "--nopidfile", printArg.c_str(),
           static_cast<char*>(nullptr));
    // Reached only when exec fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
  }
  // With the parent's write end closed, a daemon that dies silently gives end of file below
  // instead of a read that blocks forever.
  close(pipeFds[1]);
  std::string line;
  char c;
  while (read(pipeFds[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(pipeFds[0]);
  if (line.empty()) {
    *reason = "dbus-daemon did not start (is the dbus-daemon package installed?)";
    stop();
    return false;
  }
  address_ = line;
  previous_ = getEnv("DBUS_SYSTEM_BUS_ADDRESS");
  setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
  return true;
}

void PrivateBus::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    // Waiting reaps the child and makes sure it is gone before its folder is removed.
    waitpid(pid_, &status, 0);
    pid_ = -1;
    // After a failed start the address is empty and the previous value was never read; restoring
    // it would wrongly unset the variable.
    if (!address_.empty()) restoreEnv("DBUS_SYSTEM_BUS_ADDRESS", previous_);
  }
  address_.clear();
  if (!folder_.empty()) {
    // With an error code a failed removal does not throw, which matters because the destructor
    // comes through here.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    folder_.clear();
  }
}

// The old value is read in the initialiser, before the body overwrites it.
ScopedSystemBusAddress::ScopedSystemBusAddress(const std::string& address)
    : previous_(getEnv("DBUS_SYSTEM_BUS_ADDRESS")) {
  setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
}

ScopedSystemBusAddress::~ScopedSystemBusAddress() { restoreEnv("DBUS_SYSTEM_BUS_ADDRESS", previous_); }

}  // namespace tests
