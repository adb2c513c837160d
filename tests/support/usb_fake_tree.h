#pragma once
// A fake USB printer tree for the USB backend: the usbmisc class folder and
// the device folder as the kernel lays them out, each printer's device node
// a raw pty whose master end plays the printer.

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tests {

namespace fs = std::filesystem;

// A raw pty: the master is the printer's end, the slave the device node.
struct Pty {
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
    slave = ::ptsname(master);
    const int s = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    ::tcgetattr(s, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(s, TCSANOW, &t);
    ::close(s);
  }
  ~Pty() { closeMaster(); }
  void closeMaster() {
    if (master >= 0) ::close(master);
    master = -1;
  }
  std::string readAll() {
    std::string got;
    char buffer[256];
    for (;;) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
  int master = -1;
  std::string slave;
};

// /sys/class/usbmisc and /dev/usb as the kernel lays them out.
class FakeTree {
 public:
  FakeTree() {
    char pattern[] = "/tmp/usb-printer-XXXXXX";
    root_ = ::mkdtemp(pattern);
    fs::create_directories(classRoot());
    fs::create_directories(deviceRoot());
  }
  ~FakeTree() { fs::remove_all(root_); }

  void addPrinter(const std::string& node, const std::string& product, const std::string& id,
                  const std::string& deviceNode) {
    const fs::path usb = root_ / "devices" / node / "1-1";
    const fs::path interface = usb / "1-1:1.0";
    fs::create_directories(interface);
    std::ofstream(usb / "product") << product << "\n";
    std::ofstream(usb / "serial") << "SN-" << node << "\n";
    std::ofstream(interface / "ieee1284_id") << id;
    fs::create_directories(classRoot() / node);
    fs::create_directory_symlink(interface, classRoot() / node / "device");
    if (!deviceNode.empty()) fs::create_symlink(deviceNode, deviceRoot() / node);
  }
  void removePrinter(const std::string& node) {
    fs::remove_all(classRoot() / node);
    fs::remove(deviceRoot() / node);
  }
  fs::path classRoot() const { return root_ / "class" / "usbmisc"; }
  fs::path deviceRoot() const { return root_ / "dev" / "usb"; }

 private:
  fs::path root_;
};

}  // namespace tests
