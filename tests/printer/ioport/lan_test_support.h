#pragma once
// Helpers for the LAN transport tests: an emulated printer on a loopback
// address of the test's own, the socket count of the process, a reader of
// captured command streams, and status block builders.

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "printer/ioport/lan_port.h"
#include "printer/ioport/printer_status.h"
#include "tools/emulator/printer_emulator.h"

namespace lan_test {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// 127.8.<group>.<host>: every test passes numbers no other test uses.
inline std::string address(int group, int host) {
  return "127.8." + std::to_string(group) + "." + std::to_string(host);
}

// Sockets the process holds open now.
inline int socketCount() {
  int count = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    char link[64] = {};
    const std::string path = std::string("/proc/self/fd/") + e->d_name;
    const ssize_t n = ::readlink(path.c_str(), link, sizeof link - 1);
    if (n > 0 && std::strncmp(link, "socket:", 7) == 0) ++count;
  }
  ::closedir(dir);
  return count;
}

// Waits until the host's end of a connection holds at least n unread bytes
// (what the printer sent has arrived); false when it never does.
inline bool waitForUnread(int fd, std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  if (fd < 0) return false;
  const int low = static_cast<int>(n);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &low, sizeof low);
  pollfd p{fd, POLLIN, 0};
  const int r = ::poll(&p, 1, static_cast<int>(limit.count()));
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &one, sizeof one);
  return r == 1 && (p.revents & POLLIN);
}

// A started emulator and the port name that reaches it.
struct Printer {
  explicit Printer(tools::EmulatorOptions options) : emulator(options) {
    portName = "TCP:" + options.address;
    started = emulator.start();
  }
  tools::PrinterEmulator emulator;
  std::string portName;
  bool started = false;
};

inline tools::EmulatorOptions vuva(const std::string& at) {
  tools::EmulatorOptions o;
  o.address = at;
  return o;
}

inline tools::EmulatorOptions escPos(const std::string& at) {
  tools::EmulatorOptions o;
  o.address = at;
  o.printer = tools::EmulatedPrinter::EscPos;  // it announces an ESC/POS interface of its own
  return o;
}

inline tools::EmulatorOptions portable(const std::string& at) {
  tools::EmulatorOptions o;
  o.address = at;
  o.printer = tools::EmulatedPrinter::Portable;  // it identifies itself as ZA-Z300O
  o.listenStatusPort = false;
  o.answerModelQuery = false;
  return o;
}

struct HandleCloser {
  void operator()(printer::LanPortHandle* h) const { printer::ClosePort(h); }
};
using Handle = std::unique_ptr<printer::LanPortHandle, HandleCloser>;

inline Handle open(const Printer& p, const char* settings = "", std::uint32_t timeout = 1000,
                   std::uint32_t emulation = 1) {
  return Handle(printer::OpenPort(p.portName.c_str(), settings, timeout, emulation));
}

inline double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The commands of the checked block and the other requests, by name; any
// other bytes are print data. Runs of status polls collapse into one name, so
// that a capture compares exactly whatever the number of polls was.
inline std::vector<std::string> tokens(const Bytes& capture) {
  static const std::vector<std::pair<std::string, Bytes>> known = {
      {"raster-end", {0x1B, 0x2A, 0x72, 0x42}},
      {"counter-clear", {0x1B, 0x1D, 0x03, 0x04, 0x00, 0x00}},
      {"counter-start", {0x1B, 0x1D, 0x03, 0x02, 0x00, 0x00}},
      {"counter-arm", {0x1B, 0x1D, 0x03, 0x03, 0x00, 0x00}},
      {"counter-request", {0x1B, 0x1D, 0x03, 0x01, 0x00, 0x00}},
      {"etb-counter-clear", {0x1B, 0x1E, 0x45, 0x00}},
      {"status-request", {0x1B, 0x06, 0x01}},
      {"firmware-request", {0x1B, 0x23, 0x2A, 0x0A, 0x00}},
      {"dip1-request", {0x1B, 0x23, 0x2C, 0x31, 0x0A, 0x00}},
      {"dip2-request", {0x1B, 0x23, 0x2C, 0x32, 0x0A, 0x00}},
      {"escpos-status", {0x1D, 0x61, 0xFF}},
      {"escpos-firmware", {0x1D, 0x49, 0x41}},
      {"etb", {0x17}},
      {"poll", {0x00}},
  };
  std::vector<std::string> out;
  std::string data;
  auto push = [&](const std::string& t) {
    if (!data.empty()) {
      out.push_back("data:" + data);
      data.clear();
    }
    out.push_back(t);
  };
  for (std::size_t i = 0; i < capture.size();) {
    bool matched = false;
    for (const auto& [name, bytes] : known) {
      if (capture.size() - i >= bytes.size() && std::equal(bytes.begin(), bytes.end(), capture.begin() + i)) {
        push(name);
        i += bytes.size();
        matched = true;
        break;
      }
    }
    if (!matched) data.push_back(static_cast<char>(capture[i++]));
  }
  if (!data.empty()) out.push_back("data:" + data);

  // Collapse repeated polls: "poll poll" and "status-request poll ..." runs,
  // and repeated ESC/POS status requests.
  std::vector<std::string> collapsed;
  for (const auto& t : out) {
    const std::size_t n = collapsed.size();
    if (t == "poll" && n && collapsed.back() == "poll") continue;
    if (t == "escpos-status" && n && collapsed.back() == "escpos-status") continue;
    if (t == "poll" && n >= 3 && collapsed[n - 1] == "status-request" && collapsed[n - 2] == "poll" &&
        collapsed[n - 3] == "status-request") {
      collapsed.pop_back();
      continue;
    }
    collapsed.push_back(t);
  }
  return collapsed;
}

inline std::string join(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& t : v) s += (s.empty() ? "" : " ") + t;
  return s;
}

// A Vuva status block: header of the length, no condition bits, and an
// optional payload that carries data (the 3A 42 framing at offset 2).
inline Bytes blockWithData(const Bytes& data, bool markAtOffset4 = false) {
  Bytes b = {0x23, 0x86, 0, 0, 0, 0, 0, 0, 0};
  Bytes payload(markAtOffset4 ? 4 : 2, 0x00);
  payload.push_back(0x3A);
  payload.push_back(0x42);
  payload.push_back(static_cast<std::uint8_t>(data.size() >> 8));
  payload.push_back(static_cast<std::uint8_t>(data.size()));
  payload.insert(payload.end(), data.begin(), data.end());
  b.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
  b.push_back(static_cast<std::uint8_t>(payload.size()));
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

inline printer::VuvaPrinterStatus_2 status(printer::LanPortHandle* h, int* result = nullptr) {
  printer::VuvaPrinterStatus_2 s{};
  const int r = printer::GetParsedStatusEx(h, &s, 2);
  if (result) *result = r;
  return s;
}

// Polls the status until pred holds (the printer's blocks arrive a moment
// after a change).
template <typename Pred>
bool statusBecomes(printer::LanPortHandle* h, Pred pred, std::chrono::milliseconds limit = 2000ms) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    int r = 0;
    const auto s = status(h, &r);
    if (r == 1 && pred(s)) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

}  // namespace lan_test
