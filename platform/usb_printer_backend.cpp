/*
 * Keeps the accessory manager's USB printers in step with the lpN nodes and opens byte links to
 * them. rescan() reads the class directory into descriptors and compares them by key with
 * attached_, which the scanner thread, openLink() and the links share under mutex_. A printer
 * leaves through a later scan, through a link that meets an I/O error or a hang-up, or through
 * stop(); whichever removes the map entry also detaches the accessory. The backend must be owned
 * by a shared_ptr before start(), because rescan() calls shared_from_this().
 */
#include "platform/usb_printer_backend.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>

#include "platform/log.h"

namespace platform {

namespace {

constexpr std::size_t kIdRoom = 1024;
constexpr std::size_t kMaxFields = 64;

std::string trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(first, last - first + 1));
}

// The start of a file (at most room bytes), "" when it cannot be read.
std::string readSmallFile(const std::string& path, std::size_t room) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  std::string text(room, '\0');
  std::size_t got = 0;
  // One read may return less than asked, so it goes on until room is full or the file ends. An
  // interrupted read is repeated; any other error keeps the bytes read so far.
  while (got < room) {
    const ssize_t n = ::read(fd, text.data() + got, room - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  text.resize(got);
  return text;
}

// Accepts "lp" followed by digits only, so "lp0" passes while "lp" and "lp0a" do not. The length
// limit leaves at most 13 digits.
bool isPrinterNode(const char* name) {
  if (std::strncmp(name, "lp", 2) != 0 || name[2] == '\0') return false;
  for (const char* p = name + 2; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  return std::strlen(name) < 16;
}

// The first key with a non-empty value wins: an empty "MFG" falls through to "MANUFACTURER". The
// result is "" when none has a value.
std::string field(const std::map<std::string, std::string>& fields, std::initializer_list<const char*> keys) {
  for (const char* k : keys) {
    auto it = fields.find(k);
    if (it != fields.end() && !it->second.empty()) return it->second;
  }
  return {};
}

}  // namespace

// Splits at ';' and then at the first ':' of each piece, so a value may itself contain colons. For
// "MFG: Maker;junk;MFG:Other" the result is MFG = "Maker": the piece without a colon is skipped,
// and emplace keeps the first of two equal keys.
std::map<std::string, std::string> parseIeee1284Id(std::string_view id) {
  std::map<std::string, std::string> fields;
  id = id.substr(0, std::min(id.size(), kIdRoom));
  std::size_t at = 0;
  while (at < id.size() && fields.size() < kMaxFields) {
    std::size_t end = id.find(';', at);
    if (end == std::string_view::npos) end = id.size();
    const std::string_view piece = id.substr(at, end - at);
    const std::size_t colon = piece.find(':');
    if (colon != std::string_view::npos) {
      const std::string key = trim(piece.substr(0, colon));
      if (!key.empty()) fields.emplace(key, trim(piece.substr(colon + 1)));
    }
    at = end + 1;
  }
  return fields;
}

// ---------------------------------------------------------------------------

class UsbPrinterBackend::Link final : public AccessoryLink {
 public:
  Link(int fd, std::weak_ptr<UsbPrinterBackend> backend, std::weak_ptr<EAAccessory> accessory)
      : fd_(fd), backend_(std::move(backend)), accessory_(std::move(accessory)) {}
  ~Link() override { close(); }

  long write(const std::uint8_t* bytes, std::size_t length) override {
    if (fd_ < 0) return -1;
    const ssize_t n = ::write(fd_, bytes, length);
    if (n >= 0) return n;
    // 0 tells the caller that nothing was moved and it may try again; -1 means the link is of no
    // more use. read() follows the same rule.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    lost();
    return -1;
  }

  long read(std::uint8_t* buffer, std::size_t length) override {
    if (fd_ < 0) return -1;
    const ssize_t n = ::read(fd_, buffer, length);
    if (n >= 0) return n;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    lost();
    return -1;
  }

  bool hasSpaceAvailable() override { return ready(POLLOUT); }
  bool hasBytesAvailable() override { return ready(POLLIN); }

  void close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  // Polls with a zero time-out, so it does not block. Hang-up and error are tested before the
  // requested events: a device that reports both counts as gone.
  bool ready(short events) {
    if (fd_ < 0) return false;
    pollfd p{fd_, events, 0};
    if (::poll(&p, 1, 0) < 0) return false;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      lost();
      return false;
    }
    return (p.revents & events) != 0;
  }
  // The link holds weak pointers only, so an open link keeps neither the backend nor the accessory
  // alive. If either no longer exists, there is nothing to report.
  void lost() {
    auto backend = backend_.lock();
    auto accessory = accessory_.lock();
    if (backend && accessory) backend->gone(accessory);
  }

  int fd_;
  std::weak_ptr<UsbPrinterBackend> backend_;
  std::weak_ptr<EAAccessory> accessory_;
};

// ---------------------------------------------------------------------------

std::string UsbPrinterBackend::Found::key() const {
  // Covers the descriptor as well as the node, so a different printer that takes over "lp0"
  // between two scans counts as one leaving and one coming.
  return node + '\n' + descriptor.name + '\n' + descriptor.manufacturer + '\n' + descriptor.modelNumber + '\n' +
         descriptor.serialNumber;
}

UsbPrinterBackend::UsbPrinterBackend(UsbPrinterSettings settings) : settings_(std::move(settings)) {}

UsbPrinterBackend::~UsbPrinterBackend() { scanner_.reset(); }

std::vector<UsbPrinterBackend::Found> UsbPrinterBackend::scan() const {
  std::vector<Found> found;
  DIR* dir = ::opendir(settings_.classRoot.c_str());
  if (dir == nullptr) return found;
  while (const dirent* entry = ::readdir(dir)) {
    if (!isPrinterNode(entry->d_name)) continue;
    const std::string node = entry->d_name;
    const std::string devicePath = settings_.classRoot + "/" + node + "/device";
    const auto fields = parseIeee1284Id(readSmallFile(devicePath + "/ieee1284_id", kIdRoom));
    // The USB device is the parent of the printer interface.
    std::string usbDevice;
    if (char* real = ::realpath(devicePath.c_str(), nullptr)) {
      usbDevice = std::string(real) + "/..";
      ::free(real);
    }
    Found f;
    f.node = node;
    f.descriptor.name = usbDevice.empty() ? "" : trim(readSmallFile(usbDevice + "/product", 256));
    f.descriptor.manufacturer = field(fields, {"MFG", "MANUFACTURER"});
    f.descriptor.modelNumber = field(fields, {"MDL", "MODEL"});
    f.descriptor.serialNumber = usbDevice.empty() ? "" : trim(readSmallFile(usbDevice + "/serial", 256));
    // The name falls back from the product string to the model number and then to the node, so it
    // is not left empty.
    if (f.descriptor.name.empty()) f.descriptor.name = f.descriptor.modelNumber.empty() ? node : f.descriptor.modelNumber;
    f.descriptor.protocolStrings = {kPrinterAccessoryProtocol};
    found.push_back(std::move(f));
  }
  ::closedir(dir);
  // Shorter names go first, which gives number order: "lp2" before "lp10", where plain string
  // order would put "lp10" first.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.node.size() != b.node.size() ? a.node.size() < b.node.size() : a.node < b.node;
  });
  return found;
}

void UsbPrinterBackend::rescan() {
  const auto found = scan();
  std::set<std::string> present;
  for (const auto& f : found) present.insert(f.key());
  std::vector<std::shared_ptr<EAAccessory>> leaving;
  // These point into found, which must stay unchanged until the attach loop below is done.
  std::vector<const Found*> coming;
  {
    std::lock_guard<std::mutex> g(mutex_);
    for (auto it = attached_.begin(); it != attached_.end();) {
      if (!present.count(it->first)) {
        leaving.push_back(it->second.second);
        it = attached_.erase(it);
      } else {
        ++it;
      }
    }
    for (const auto& f : found) {
      if (!attached_.count(f.key())) coming.push_back(&f);
    }
  }
  // The manager is called without mutex_ held: the mutex is not recursive, so a call that came
  // back into openLink() or gone() on this thread would otherwise block on it.
  auto& manager = EAAccessoryManager::sharedAccessoryManager();
  for (auto& a : leaving) manager.detach(a);
  for (const Found* f : coming) {
    auto accessory = manager.attach(shared_from_this(), f->descriptor);
    std::lock_guard<std::mutex> g(mutex_);
    attached_[f->key()] = {f->node, accessory};
  }
}

// Detaches only if this call removed the entry, so a loss reported repeatedly, or after a rescan
// has already dropped the printer, has no second effect. If the node is still listed, the next
// rescan attaches it as a new accessory.
void UsbPrinterBackend::gone(const std::shared_ptr<EAAccessory>& accessory) {
  bool found = false;
  {
    std::lock_guard<std::mutex> g(mutex_);
    for (auto it = attached_.begin(); it != attached_.end(); ++it) {
      if (it->second.second == accessory) {
        attached_.erase(it);
        found = true;
        break;
      }
    }
  }
  if (found) EAAccessoryManager::sharedAccessoryManager().detach(accessory);
}

void UsbPrinterBackend::start(EAAccessoryManager&) {
  // This first scan runs on the caller's thread, so printers already plugged in are passed to the
  // manager before start() returns.
  rescan();
  // The thread's closure must not own the backend, which owns the thread. A tick that comes when
  // the backend no longer exists does nothing.
  std::weak_ptr<UsbPrinterBackend> self = weak_from_this();
  const Duration interval = settings_.rescanInterval;
  scanner_ = std::make_unique<Thread>(
      [self, interval] {
        auto timer = Timer::scheduled(interval, true, [self](Timer&) {
          if (auto backend = self.lock()) backend->rescan();
        });
        while (!Thread::currentIsCancelled()) RunLoop::current()->runFor(std::chrono::hours(1));
        timer->invalidate();
      },
      "usb printers");
  scanner_->start();
}

void UsbPrinterBackend::stop(EAAccessoryManager& manager) {
  // Ending the scanner comes first: when called from another thread this waits for it, so no timed
  // rescan can put entries back after the map is cleared.
  scanner_.reset();
  std::vector<std::shared_ptr<EAAccessory>> all;
  {
    std::lock_guard<std::mutex> g(mutex_);
    for (auto& [key, entry] : attached_) all.push_back(entry.second);
    attached_.clear();
  }
  for (auto& a : all) manager.detach(a);
}

// Finds the node by the accessory's address, not by its descriptor. Returns null when the
// accessory is not attached or the device cannot be opened; otherwise the link owns the descriptor
// and closes it.
std::unique_ptr<AccessoryLink> UsbPrinterBackend::openLink(const EAAccessory& accessory, const std::string&) {
  std::string node;
  std::weak_ptr<EAAccessory> held;
  {
    std::lock_guard<std::mutex> g(mutex_);
    for (auto& [key, entry] : attached_) {
      if (entry.second.get() == &accessory) {
        node = entry.first;
        held = entry.second;
      }
    }
  }
  if (node.empty()) return nullptr;
  const std::string path = settings_.deviceRoot + "/" + node;
  const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    log("USB: " + path + ": " + std::strerror(errno));
    return nullptr;
  }
  return std::make_unique<Link>(fd, weak_from_this(), held);
}

}  // namespace platform
