#include "tools/emulator/printer_emulator.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tools {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kSlice = std::chrono::milliseconds(20);

const std::uint8_t kSearchRequest[28] = {'V', 'U', 'V', '_', 'O', 'V', 'A', 'D', 'E', 0, 0, 0, 0, 0,
                                         0,   0,   'R', 'Q', '1', '.', '0', '.', '0', 0, 0, 0x1C, 0x64, 0x31};

// Header byte of a Vuva status block of the given length (7 to 15).
std::uint8_t headerFor(unsigned length) {
  static const std::uint8_t headers[] = {0x0F, 0x21, 0x23, 0x25, 0x27, 0x29, 0x2B, 0x2D, 0x2F};
  return headers[std::clamp(length, 7U, 15U) - 7];
}

// Appends text (a resize and copy: inserting into a vector made from a short
// initializer list trips a false array-bounds warning of the compiler).
void append(EmulatorBytes& to, const std::string& text) {
  const std::size_t at = to.size();
  to.resize(at + text.size());
  if (!text.empty()) std::memcpy(to.data() + at, text.data(), text.size());
}

// Bytes that can end a recognised command, besides the single ETB.
bool endsCommand(std::uint8_t b) { return b == 0x00 || b == 0x01 || b == 0x42 || b == 0xFF || b == 0x41; }

// The bytes the command reader must see, as a table for the data scan.
struct Interesting {
  bool byte[256] = {};
  Interesting() {
    for (int b = 0; b < 256; ++b) {
      byte[b] = b == 0x17 || b == 0x04 || b == 0x1D || endsCommand(static_cast<std::uint8_t>(b));
    }
  }
};
const Interesting kInteresting;

}  // namespace

struct PrinterEmulator::Connection {
  int fd = -1;
  std::mutex writeMutex;
  EmulatorBytes received;    // guarded by the emulator's mutex
  std::uint64_t window = 0;  // the last eight bytes, newest lowest
  std::size_t pending = 0;   // print data since the last ETB or counter request
  bool open = true;          // guarded by the emulator's mutex
  // ESC/POS: GS a has switched the automatic status on for this connection.
  std::atomic<bool> automaticStatus{false};
};

PrinterEmulator::PrinterEmulator(EmulatorOptions options) : options_(std::move(options)) {}

PrinterEmulator::~PrinterEmulator() { stop(); }

int PrinterEmulator::bindTcp(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (inet_pton(AF_INET, options_.address.c_str(), &address.sin_addr) != 1) return -1;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 || ::listen(fd, 16) < 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool PrinterEmulator::start() {
  if (started_) return true;
  printListener_ = bindTcp(options_.printPort);
  if (printListener_ < 0) return false;
  if (options_.listenStatusPort) {
    statusListener_ = bindTcp(9101);
    if (statusListener_ < 0) {
      ::close(printListener_);
      printListener_ = -1;
      return false;
    }
  }
  if (options_.answerModelQuery) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(22222);
    inet_pton(AF_INET, options_.address.c_str(), &address.sin_addr);
    udp_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(udp_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (udp_ < 0 || ::bind(udp_, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
      if (udp_ >= 0) ::close(udp_);
      udp_ = -1;
      ::close(printListener_);
      printListener_ = -1;
      if (statusListener_ >= 0) ::close(statusListener_);
      statusListener_ = -1;
      return false;
    }
  }
  started_ = true;
  stopping_ = false;
  std::lock_guard<std::mutex> g(mutex_);
  threads_.emplace_back([this] { acceptLoop(&printListener_, options_.printPort, true); });
  if (statusListener_ >= 0) threads_.emplace_back([this] { acceptLoop(&statusListener_, 9101, false); });
  if (udp_ >= 0) threads_.emplace_back([this] { udpLoop(); });
  return true;
}

void PrinterEmulator::stop() {
  if (!started_) return;
  stopping_ = true;
  changed_.notify_all();
  for (;;) {
    std::list<std::thread> joining;
    {
      std::lock_guard<std::mutex> g(mutex_);
      joining.swap(threads_);
    }
    if (joining.empty()) break;
    for (auto& t : joining) t.join();
  }
  for (int* fd : {&printListener_, &statusListener_, &udp_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  started_ = false;
}

bool PrinterEmulator::pause(std::chrono::milliseconds d) {
  std::unique_lock<std::mutex> l(mutex_);
  changed_.wait_for(l, d, [&] { return stopping_.load(); });
  return !stopping_;
}

// --- State -----------------------------------------------------------------

bool PrinterEmulator::offlineNow() const { return offline_ || coverOpen_ || paperEmpty_; }

void PrinterEmulator::setOffline(bool on) {
  {
    std::lock_guard<std::mutex> g(mutex_);
    offline_ = on;
    if (!offlineNow()) {
      etbCounter_ = static_cast<std::uint8_t>((etbCounter_ + pendingEtbs_) & 31);
      pendingEtbs_ = 0;
    }
  }
  broadcastStatus();
}

void PrinterEmulator::setCoverOpen(bool on) {
  {
    std::lock_guard<std::mutex> g(mutex_);
    coverOpen_ = on;
  }
  broadcastStatus();
}

void PrinterEmulator::setPaperEmpty(bool on) {
  {
    std::lock_guard<std::mutex> g(mutex_);
    paperEmpty_ = on;
  }
  broadcastStatus();
}

void PrinterEmulator::setCompulsionSwitch(bool on) {
  {
    std::lock_guard<std::mutex> g(mutex_);
    compulsion_ = on;
  }
  broadcastStatus();
}

void PrinterEmulator::setEtbCounter(std::uint8_t value) {
  {
    std::lock_guard<std::mutex> g(mutex_);
    etbCounter_ = value & 31;
  }
  broadcastStatus();
}

std::uint8_t PrinterEmulator::etbCounter() const {
  std::lock_guard<std::mutex> g(mutex_);
  return etbCounter_;
}

// --- Faults ----------------------------------------------------------------

void PrinterEmulator::setRefuseConnections(bool on) {
  std::unique_lock<std::mutex> l(mutex_);
  refuse_ = on;
  changed_.notify_all();
  if (!started_) return;
  // The accept loop owns the listener; wait until it has followed.
  changed_.wait_for(l, std::chrono::seconds(2), [&] { return (printListener_ < 0) == on || stopping_; });
}

void PrinterEmulator::setNeverAccept(bool on) {
  std::lock_guard<std::mutex> g(mutex_);
  neverAccept_ = on;
}

void PrinterEmulator::setStopReading(bool on) {
  std::lock_guard<std::mutex> g(mutex_);
  stopReading_ = on;
}

void PrinterEmulator::setCloseAfterBytes(std::optional<std::size_t> bytes) {
  std::lock_guard<std::mutex> g(mutex_);
  closeAfter_ = bytes;
}

void PrinterEmulator::setSplitReplies(bool on) {
  std::lock_guard<std::mutex> g(mutex_);
  split_ = on;
}

void PrinterEmulator::setReplyDelay(std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> g(mutex_);
  replyDelay_ = delay;
}

void PrinterEmulator::setOfflineAfterBytes(std::optional<std::size_t> bytes) {
  std::lock_guard<std::mutex> g(mutex_);
  offlineAfter_ = bytes;
  bytesSinceOfflineArmed_ = 0;
}

void PrinterEmulator::setReplyFault(ReplyFault fault) {
  std::lock_guard<std::mutex> g(mutex_);
  fault_ = fault;
}

void PrinterEmulator::setModelQueryAnswer(std::optional<EmulatorBytes> datagram) {
  std::lock_guard<std::mutex> g(mutex_);
  modelAnswerOverride_ = std::move(datagram);
}

void PrinterEmulator::setBlockAnswers(EmulatorBytes answers) {
  std::lock_guard<std::mutex> g(mutex_);
  blockAnswers_ = std::move(answers);
}

int PrinterEmulator::openPrintConnections() const {
  int n = 0;
  for (const auto& c : connections_) n += c->open ? 1 : 0;
  return n;
}

void PrinterEmulator::sendRaw(const EmulatorBytes& bytes) {
  std::vector<std::shared_ptr<Connection>> open;
  {
    std::lock_guard<std::mutex> g(mutex_);
    for (auto& c : connections_) {
      if (c->open) open.push_back(c);
    }
  }
  for (auto& c : open) {
    std::lock_guard<std::mutex> w(c->writeMutex);
    writeAll(c->fd, bytes.data(), bytes.size());
  }
}

// --- Records ---------------------------------------------------------------

std::vector<EmulatorBytes> PrinterEmulator::connectionBytes() const {
  std::lock_guard<std::mutex> g(mutex_);
  std::vector<EmulatorBytes> out;
  for (const auto& c : connections_) out.push_back(c->received);
  return out;
}

std::size_t PrinterEmulator::acceptedConnections() const {
  std::lock_guard<std::mutex> g(mutex_);
  return accepted_;
}

std::size_t PrinterEmulator::modelQueries() const {
  std::lock_guard<std::mutex> g(mutex_);
  return modelQueries_;
}

std::size_t PrinterEmulator::statusPortRequests() const {
  std::lock_guard<std::mutex> g(mutex_);
  return statusRequests_;
}

std::size_t PrinterEmulator::printedBytes() const {
  std::lock_guard<std::mutex> g(mutex_);
  return printed_;
}

std::size_t PrinterEmulator::receivedBytes() const {
  std::lock_guard<std::mutex> g(mutex_);
  return received_;
}

int PrinterEmulator::openConnections() const {
  std::lock_guard<std::mutex> g(mutex_);
  return open_;
}

bool PrinterEmulator::waitUntilIdle(std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> l(mutex_);
  return changed_.wait_for(l, limit, [&] { return open_ == 0; });
}

bool PrinterEmulator::waitForBytes(std::size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> l(mutex_);
  return changed_.wait_for(l, limit, [&] { return received_ >= n; });
}

// --- Replies ---------------------------------------------------------------

EmulatorBytes PrinterEmulator::statusBlock(bool forStatusPort, const EmulatorBytes* data) const {
  std::lock_guard<std::mutex> g(mutex_);
  const unsigned length = std::clamp(options_.statusLength, 7U, 15U);
  EmulatorBytes block(length, 0);
  block[0] = fault_ == ReplyFault::Malformed ? 0x11 : headerFor(length);
  const bool extension = data != nullptr || (fault_ == ReplyFault::Oversized && !forStatusPort);
  block[1] = static_cast<std::uint8_t>(0x06 | ((extension || forStatusPort) ? 0x80 : 0x00));
  if (forStatusPort && fault_ == ReplyFault::Malformed) block[1] = 0x06;
  block[2] = static_cast<std::uint8_t>((coverOpen_ ? 0x20 : 0) | (offlineNow() ? 0x08 : 0) | (compulsion_ ? 0x04 : 0));
  block[5] = static_cast<std::uint8_t>(paperEmpty_ ? 0x08 : 0);
  if (length >= 9) {
    block[7] = static_cast<std::uint8_t>(((etbCounter_ & 0x07) << 1) | (((etbCounter_ >> 3) & 0x03) << 5));
  }
  if (forStatusPort) {
    if (fault_ == ReplyFault::Oversized) block.resize(300, 0x00);
    return block;
  }
  if (!extension) return block;

  EmulatorBytes payload;
  if (data) {
    const std::size_t lead = options_.dataAtOffset4 ? 4 : 2;
    payload.assign(lead, 0x00);
    payload.push_back(0x3A);
    payload.push_back(0x42);
    std::size_t announced = data->size();
    if (fault_ == ReplyFault::Oversized) announced = data->size() + 200;  // more than the payload holds
    payload.push_back(static_cast<std::uint8_t>(announced >> 8));
    payload.push_back(static_cast<std::uint8_t>(announced));
    payload.insert(payload.end(), data->begin(), data->end());
  }
  std::size_t announcedPayload = payload.size();
  if (fault_ == ReplyFault::Oversized && !data) announcedPayload = 0xFFFF;  // far more than ever comes
  block.push_back(static_cast<std::uint8_t>(announcedPayload >> 8));
  block.push_back(static_cast<std::uint8_t>(announcedPayload));
  block.insert(block.end(), payload.begin(), payload.end());
  return block;
}

EmulatorBytes PrinterEmulator::escPosStatus() const {
  std::lock_guard<std::mutex> g(mutex_);
  EmulatorBytes s(fault_ == ReplyFault::Oversized ? 64 : 4, 0);
  s[0] = static_cast<std::uint8_t>(0x10 | (coverOpen_ ? 0x20 : 0) | (offlineNow() ? 0x08 : 0) |
                                   (compulsion_ ? 0x00 : 0x04));
  s[2] = paperEmpty_ ? 0x0C : 0x00;
  return s;
}

EmulatorBytes PrinterEmulator::modelAnswer() const {
  std::lock_guard<std::mutex> g(mutex_);
  if (modelAnswerOverride_) return *modelAnswerOverride_;
  const std::string& model = options_.modelText;
  EmulatorBytes d(std::max<std::size_t>(256, 204 + model.size() + 1), 0);
  std::memcpy(d.data(), "VUV_OVADE", 9);
  std::memcpy(d.data() + 16, "RS1.0.0", 7);
  const std::size_t nameLength = std::min<std::size_t>(options_.interfaceName.size(), 78 - 36 - 1);
  std::memcpy(d.data() + 36, options_.interfaceName.data(), nameLength);
  in_addr address{};
  inet_pton(AF_INET, options_.address.c_str(), &address);
  const auto* ip = reinterpret_cast<const std::uint8_t*>(&address.s_addr);
  const std::uint8_t mac[6] = {0x00, 0x11, 0x62, ip[1], ip[2], ip[3]};
  std::memcpy(d.data() + 78, mac, 6);
  std::memcpy(d.data() + 88, ip, 4);
  std::memcpy(d.data() + 204, model.data(), model.size());
  return d;
}

bool PrinterEmulator::writeAll(int fd, const std::uint8_t* bytes, std::size_t size) {
  std::size_t sent = 0;
  while (sent < size) {
    const ssize_t n = ::send(fd, bytes + sent, size - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

void PrinterEmulator::reply(Connection& c, EmulatorBytes bytes) {
  std::chrono::milliseconds delay;
  bool split;
  ReplyFault fault;
  {
    std::lock_guard<std::mutex> g(mutex_);
    delay = replyDelay_;
    split = split_;
    fault = fault_;
  }
  if (delay.count() > 0 && !pause(delay)) return;
  if (fault == ReplyFault::Short && bytes.size() > 1) bytes.resize(bytes.size() / 2);
  std::lock_guard<std::mutex> w(c.writeMutex);
  if (!split) {
    writeAll(c.fd, bytes.data(), bytes.size());
    return;
  }
  for (std::uint8_t b : bytes) {
    if (!writeAll(c.fd, &b, 1)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

EmulatorBytes PrinterEmulator::automaticStatus() const {
  EmulatorBytes s = escPosStatus();
  s.resize(4);
  return s;
}

void PrinterEmulator::broadcastStatus() {
  const bool vuva = options_.printer == EmulatedPrinter::Vuva;
  if (!vuva && options_.printer != EmulatedPrinter::EscPos) return;
  std::vector<std::shared_ptr<Connection>> open;
  {
    std::lock_guard<std::mutex> g(mutex_);
    if (neverAccept_) return;
    for (auto& c : connections_) {
      if (c->open && (vuva || c->automaticStatus)) open.push_back(c);
    }
  }
  for (auto& c : open) reply(*c, vuva ? statusBlock(false, nullptr) : automaticStatus());
}

// --- Serving ---------------------------------------------------------------

void PrinterEmulator::acceptLoop(int* listener, std::uint16_t port, bool printPort) {
  while (!stopping_) {
    {
      std::unique_lock<std::mutex> l(mutex_);
      if (printPort && refuse_ && *listener >= 0) {
        ::close(*listener);
        *listener = -1;
        changed_.notify_all();
      }
      if (printPort && !refuse_ && *listener < 0) {
        l.unlock();
        const int fd = bindTcp(port);
        l.lock();
        *listener = fd;
        changed_.notify_all();
      }
      // A portable printer serves one connection at a time; the next waits.
      const bool busy = printPort && options_.printer == EmulatedPrinter::Portable && openPrintConnections() > 0;
      if (*listener < 0 || (printPort && neverAccept_) || busy) {
        changed_.wait_for(l, std::chrono::milliseconds(5));
        continue;
      }
    }
    pollfd p{*listener, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(kSlice.count())) <= 0) continue;
    {
      std::lock_guard<std::mutex> g(mutex_);
      if (printPort && (neverAccept_ || refuse_)) continue;
    }
    const int fd = ::accept4(*listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval sendLimit{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
    if (printPort) {
      auto c = std::make_shared<Connection>();
      c->fd = fd;
      {
        std::lock_guard<std::mutex> g(mutex_);
        ++open_;
        connections_.push_back(c);
        ++accepted_;
      }
      // A printer greets at once with its status; that must not wait for a
      // thread to start.
      if (options_.printer == EmulatedPrinter::Vuva) reply(*c, statusBlock(false, nullptr));
      std::lock_guard<std::mutex> g(mutex_);
      threads_.emplace_back([this, c] { servePrint(c); });
    } else {
      std::lock_guard<std::mutex> g(mutex_);
      ++open_;
      threads_.emplace_back([this, fd] { serveStatusPort(fd); });
    }
  }
}

void PrinterEmulator::udpLoop() {
  std::uint8_t datagram[1024];
  while (!stopping_) {
    pollfd p{udp_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(kSlice.count())) <= 0) continue;
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = ::recvfrom(udp_, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n != sizeof kSearchRequest || std::memcmp(datagram, kSearchRequest, sizeof kSearchRequest) != 0) continue;
    {
      std::lock_guard<std::mutex> g(mutex_);
      ++modelQueries_;
    }
    const EmulatorBytes answer = modelAnswer();
    ::sendto(udp_, answer.data(), answer.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&from), fromLength);
  }
}

void PrinterEmulator::servePrint(std::shared_ptr<Connection> c) {
  std::vector<std::uint8_t> buffer(64 * 1024);
  while (!stopping_) {
    bool holdOff;
    {
      std::lock_guard<std::mutex> g(mutex_);
      holdOff = stopReading_;
    }
    if (holdOff) {
      if (!pause(std::chrono::milliseconds(5))) break;
      continue;
    }
    pollfd p{c->fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(kSlice.count())) <= 0) continue;
    ssize_t n = ::recv(c->fd, buffer.data(), buffer.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bool closeNow = false;
    bool goOffline = false;
    {
      std::lock_guard<std::mutex> g(mutex_);
      if (const auto closeAfter = closeAfter_) {
        const std::size_t room = *closeAfter > received_ ? *closeAfter - received_ : 0;
        if (static_cast<std::size_t>(n) >= room) {
          n = static_cast<ssize_t>(room);
          closeNow = true;
        }
      }
      if (options_.recordBytes) c->received.insert(c->received.end(), buffer.begin(), buffer.begin() + n);
      received_ += static_cast<std::size_t>(n);
      if (offlineAfter_) {
        bytesSinceOfflineArmed_ += static_cast<std::size_t>(n);
        if (bytesSinceOfflineArmed_ >= *offlineAfter_) {
          offlineAfter_.reset();
          offline_ = true;
          goOffline = true;
        }
      }
      changed_.notify_all();
    }
    if (goOffline) broadcastStatus();
    // Runs of plain print data only move the window; the few bytes that can
    // end a command go through the command reader.
    const std::size_t length = static_cast<std::size_t>(n);
    for (std::size_t i = 0; i < length && !stopping_;) {
      std::size_t j = i;
      const std::uint8_t* data = buffer.data();
      while (j < length && !kInteresting.byte[data[j]]) ++j;
      if (j > i) {
        c->pending += j - i;
        for (std::size_t k = j - i > 8 ? j - 8 : i; k < j; ++k) c->window = (c->window << 8) | buffer[k];
      }
      if (j < length) handleByte(*c, buffer[j++]);
      i = j;
    }
    if (closeNow) break;
  }
  {
    std::lock_guard<std::mutex> w(c->writeMutex);
    std::lock_guard<std::mutex> g(mutex_);
    printed_ += c->pending;
    c->pending = 0;
    c->open = false;
    ::shutdown(c->fd, SHUT_RDWR);
    ::close(c->fd);
    c->fd = -1;
    --open_;
    changed_.notify_all();
  }
}

void PrinterEmulator::handleByte(Connection& c, std::uint8_t b) {
  if (options_.printer == EmulatedPrinter::Portable) {
    handlePortable(c, b);
    return;
  }
  c.window = (c.window << 8) | b;
  const bool vuva = options_.printer == EmulatedPrinter::Vuva;
  if (b == 0x17 && vuva) {
    onEtb(c);
    return;
  }
  if (b != 0x00) ++c.pending;
  if (!endsCommand(b)) return;

  const std::uint64_t w = c.window;
  // A recognised command is not print data: take its bytes back out.
  auto consumed = [&](std::size_t nonZeroBytes) { c.pending -= std::min(c.pending, nonZeroBytes); };
  if ((w & 0xFFFFFF00FFFFULL) == 0x1B1D03000000ULL && ((w >> 16) & 0xFF) >= 1 && ((w >> 16) & 0xFF) <= 4) {
    consumed(4);
    onCounterCommand(c, static_cast<std::uint8_t>((w >> 16) & 0xFF));
    return;
  }
  if ((w & 0xFFFFFFFF) == 0x1B2A7242ULL) {  // raster end
    consumed(4);
    return;
  }
  if (!vuva) {
    if ((w & 0xFFFF00) == 0x1D6100ULL && (b == 0xFF || b == 0x00)) {
      // GS a: the automatic status on or off. Switched on, the printer sends
      // its 4-byte status on this connection at once and on every change.
      consumed(b == 0xFF ? 3 : 2);
      c.automaticStatus = b != 0x00;
      if (b != 0x00) reply(c, automaticStatus());
    } else if ((w & 0xFFFFFF) == 0x1D4941ULL) {
      consumed(3);
      EmulatorBytes r{0x5F};
      append(r, options_.firmware);
      ReplyFault fault;
      {
        std::lock_guard<std::mutex> g(mutex_);
        fault = fault_;
      }
      if (fault != ReplyFault::Malformed) r.push_back(0x00);
      reply(c, std::move(r));
    }
    return;
  }
  if ((w & 0xFFFFFF) == 0x1B0601ULL) {  // status request
    consumed(3);
    reply(c, statusBlock(false, nullptr));
  } else if ((w & 0xFFFFFFFF) == 0x1B1E4500ULL) {  // ETB counter clear
    consumed(3);
    {
      std::lock_guard<std::mutex> g(mutex_);
      etbCounter_ = 0;
      pendingEtbs_ = 0;
    }
    broadcastStatus();
  } else if ((w & 0xFFFFFFFFFF) == 0x1B232A0A00ULL) {  // firmware request
    consumed(4);
    EmulatorBytes data{0x1B, 0x23, 0x2A, 0x2C};
    append(data, options_.firmware);
    data.push_back(0x0A);
    data.push_back(0x00);
    reply(c, statusBlock(false, &data));
  } else if ((w & 0xFFFFFF00FFFFULL) == 0x1B232C000A00ULL && (((w >> 16) & 0xFF) == 0x31 || ((w >> 16) & 0xFF) == 0x32)) {
    consumed(5);
    const std::uint8_t channel = static_cast<std::uint8_t>((w >> 16) & 0xFF);
    EmulatorBytes data{0x1B, 0x23, 0x2C, channel, channel == 0x31 ? options_.dipSwitch1 : options_.dipSwitch2,
                       0x0A, 0x00};
    reply(c, statusBlock(false, &data));
  }
}

void PrinterEmulator::handlePortable(Connection& c, std::uint8_t b) {
  c.window = (c.window << 8) | b;
  if (b != 0x00) ++c.pending;
  const std::uint64_t w = c.window;
  auto consumed = [&](std::size_t nonZeroBytes) { c.pending -= std::min(c.pending, nonZeroBytes); };
  if ((w & 0xFFFFFF) == 0x100404ULL) {  // status request
    consumed(3);
    std::uint8_t status;
    {
      std::lock_guard<std::mutex> g(mutex_);
      status = static_cast<std::uint8_t>((paperEmpty_ ? 0x01 : 0) | (coverOpen_ ? 0x02 : 0) | (offline_ ? 0x04 : 0));
    }
    reply(c, EmulatorBytes{status});
  } else if ((w & 0xFFFF) == 0x1B1DULL) {  // identification
    consumed(2);
    EmulatorBytes answer;
    if (options_.identification) {
      answer = *options_.identification;
    } else {
      append(answer, options_.firmware);
      answer.push_back(0x0A);
      answer.push_back(0x00);
    }
    reply(c, std::move(answer));
  } else if ((w & 0xFFFFFFFFFFFFULL) == 0x1B1C15050000ULL) {  // block begin
    consumed(4);
  } else if ((w & 0xFFFFFFFFFFFFULL) == 0x1B1C15060000ULL) {  // block end: answer once printed
    consumed(4);
    if (c.pending > 0) {
      {
        std::lock_guard<std::mutex> g(mutex_);
        printed_ += c.pending;
      }
      c.pending = 0;
      if (options_.printLatency.count() > 0 && !pause(options_.printLatency)) return;
    }
    for (;;) {
      {
        std::lock_guard<std::mutex> g(mutex_);
        if (!offlineNow()) break;
      }
      if (!pause(std::chrono::milliseconds(10))) return;
    }
    EmulatorBytes answers;
    {
      std::lock_guard<std::mutex> g(mutex_);
      answers = blockAnswers_;
    }
    reply(c, std::move(answers));
  }
}

void PrinterEmulator::onEtb(Connection& c) {
  if (!options_.countEtb) return;
  if (c.pending > 0) {
    {
      std::lock_guard<std::mutex> g(mutex_);
      printed_ += c.pending;
    }
    c.pending = 0;
    if (options_.printLatency.count() > 0 && !pause(options_.printLatency)) return;
  }
  {
    std::lock_guard<std::mutex> g(mutex_);
    if (offlineNow()) {
      ++pendingEtbs_;
      return;
    }
    etbCounter_ = static_cast<std::uint8_t>((etbCounter_ + 1) & 31);
  }
  broadcastStatus();
}

void PrinterEmulator::onCounterCommand(Connection& c, std::uint8_t which) {
  if (options_.printer != EmulatedPrinter::EscPos) return;
  switch (which) {
    case 0x04: {
      std::lock_guard<std::mutex> g(mutex_);
      jobsFinished_ = 0;
      break;
    }
    case 0x03: {
      std::lock_guard<std::mutex> g(mutex_);
      counterArmed_ = true;
      break;
    }
    case 0x01: {
      if (c.pending > 0) {
        {
          std::lock_guard<std::mutex> g(mutex_);
          printed_ += c.pending;
        }
        c.pending = 0;
        if (options_.printLatency.count() > 0 && !pause(options_.printLatency)) return;
      }
      std::uint8_t n;
      ReplyFault fault;
      {
        std::lock_guard<std::mutex> g(mutex_);
        if (counterArmed_ && !offlineNow()) {
          ++jobsFinished_;
          counterArmed_ = false;
        }
        n = jobsFinished_;
        fault = fault_;
      }
      EmulatorBytes r{0x1B, 0x1D, 0x03, 0x01, 0x00, 0x00, n, 0x00};
      if (fault == ReplyFault::Malformed) r[6] = 0x00;
      reply(c, std::move(r));
      break;
    }
    default:
      break;
  }
}

void PrinterEmulator::serveStatusPort(int fd) {
  Connection c;
  c.fd = fd;
  std::uint8_t buffer[256];
  bool answered = false;
  const auto giveUp = Clock::now() + std::chrono::seconds(10);
  while (!stopping_ && Clock::now() < giveUp) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(kSlice.count())) <= 0) continue;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (answered) continue;
    answered = true;
    {
      std::lock_guard<std::mutex> g(mutex_);
      ++statusRequests_;
    }
    if (buffer[0] == 0x32 && options_.printer == EmulatedPrinter::Vuva) {
      reply(c, statusBlock(true, nullptr));
    } else if (buffer[0] == 0x33) {
      reply(c, escPosStatus());
    }
  }
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
  std::lock_guard<std::mutex> g(mutex_);
  --open_;
  changed_.notify_all();
}

}  // namespace tools
