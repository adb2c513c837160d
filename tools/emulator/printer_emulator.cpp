/*
 * Runs the printer model behind real sockets with a thread for each listening TCP port, for each
 * accepted connection, for each UDP service in use and for the model's timers. Bytes read by a
 * connection thread go into the model, and its replies come back through the callback given at
 * connect, possibly from another thread. mutex_ guards the fault switches, records and worker
 * list, while each connection has its own write lock. start() opens the sockets before any thread
 * runs, and stop() joins the threads before it closes them, so no loop polls a descriptor closed
 * under it.
 */
#include "tools/emulator/printer_emulator.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tools {

namespace {

using Clock = std::chrono::steady_clock;
// The longest a loop sits in poll before it looks at stopping_ and the fault switches again, so
// stop() needs nothing to wake a poll.
constexpr auto kSlice = std::chrono::milliseconds(20);
constexpr std::uint16_t kStatusPort = 9101;
constexpr std::uint16_t kModelQueryPort = 22222;
constexpr std::uint16_t kNegotiationPort = 9100;

// Sends the whole range, going on after partial sends and interrupted calls. False means the peer
// is gone or the send timeout ran out, and part of the bytes may have left by then. MSG_NOSIGNAL
// keeps a closed peer from ending the process with SIGPIPE.
bool writeAll(int fd, const std::uint8_t* bytes, std::size_t size) {
  std::size_t sent = 0;
  while (sent < size) {
    const ssize_t n = ::send(fd, bytes + sent, size - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// Shared by the serving thread and the model's reply callback. fd is closed and set to -1 under
// writeMutex, so a late reply finds -1 and cannot reach a new socket that was given the same
// number.
struct PrinterEmulator::Connection {
  int fd = -1;
  std::mutex writeMutex;
  PrinterModel::LinkId link = 0;
};

PrinterEmulator::PrinterEmulator(EmulatorOptions options)
    : options_(std::move(options)), model_(options_, options_.clock) {
  // The callback takes mutex_ itself, so a model call that changes the schedule must not be made
  // with mutex_ held. The flag keeps a kick that comes while the timer thread is not waiting.
  model_.onScheduleChange([this] {
    {
      std::lock_guard<std::mutex> g(mutex_);
      timerKicked_ = true;
    }
    changed_.notify_all();
  });
}

PrinterEmulator::~PrinterEmulator() { stop(); }

int PrinterEmulator::bindSocket(int type, std::uint16_t port) { return bindSocket(type, port, options_.address); }

// Returns the descriptor, or -1 with errno telling the reason, which fail() turns into text.
int PrinterEmulator::bindSocket(int type, std::uint16_t port, const std::string& at) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (inet_pton(AF_INET, at.c_str(), &address.sin_addr) != 1) {
    // inet_pton returns 0 for malformed text without setting errno, so a reason is set here.
    errno = EINVAL;
    return -1;
  }
  const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Every printer on a broadcast address hears the search.
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 ||
      (type == SOCK_STREAM && ::listen(fd, 16) < 0)) {
    // close() may overwrite errno, so the reason of the failed bind or listen is carried past it.
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

bool PrinterEmulator::fail(std::uint16_t port, const char* protocol) {
  // errno is read before the sockets are closed, so call this straight after the failed
  // bindSocket().
  startError_ = options_.address + ":" + std::to_string(port) + " (" + protocol + "): " + std::strerror(errno);
  for (int* fd : {&printListener_, &statusListener_, &udp_, &searchUdp_, &negotiationUdp_, &forgerUdp_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  return false;
}

bool PrinterEmulator::start() {
  if (started_) return true;
  startError_.clear();
  printListener_ = bindSocket(SOCK_STREAM, options_.printPort);
  if (printListener_ < 0) return fail(options_.printPort, "TCP");
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  ::getsockname(printListener_, reinterpret_cast<sockaddr*>(&bound), &length);
  // With printPort 0 the system picks a port, say 40123. That number is kept and handed to the
  // accept loop, so reopening after a refusal binds 40123 again and not another free port.
  printPort_ = ntohs(bound.sin_port);
  if (options_.listenStatusPort) {
    statusListener_ = bindSocket(SOCK_STREAM, kStatusPort);
    if (statusListener_ < 0) return fail(kStatusPort, "TCP");
  }
  if (options_.answerModelQuery) {
    udp_ = bindSocket(SOCK_DGRAM, kModelQueryPort);
    if (udp_ < 0) return fail(kModelQueryPort, "UDP");
    if (!options_.searchBroadcastAddress.empty()) {
      searchUdp_ = bindSocket(SOCK_DGRAM, kModelQueryPort, options_.searchBroadcastAddress);
      if (searchUdp_ < 0) return fail(kModelQueryPort, "UDP on the search broadcast address");
    }
  }
  if (options_.printer == EmulatedPrinter::Negotiated) {
    negotiationUdp_ = bindSocket(SOCK_DGRAM, kNegotiationPort);
    if (negotiationUdp_ < 0) return fail(kNegotiationPort, "UDP");
  }
  started_ = true;
  stopping_ = false;
  // spawn() needs the lock. A refusal switched on before the start is followed by the accept loop
  // in its first round.
  std::lock_guard<std::mutex> g(mutex_);
  spawn([this] { acceptLoop(&printListener_, printPort_, true); });
  if (statusListener_ >= 0) spawn([this] { acceptLoop(&statusListener_, kStatusPort, false); });
  if (udp_ >= 0) spawn([this] { udpLoop(); });
  if (negotiationUdp_ >= 0) spawn([this] { negotiationLoop(); });
  spawn([this] { timerLoop(); });
  return true;
}

void PrinterEmulator::stop() {
  if (!started_) return;
  {
    // Setting the flag under the lock closes the gap between a waiter's check of it and its sleep,
    // in which the notification would be lost.
    std::lock_guard<std::mutex> g(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // Joining happens without the lock, because the threads take mutex_ on their way out. An accept
  // loop can still add a connection thread after the swap, so the list is taken again until it
  // comes back empty.
  for (;;) {
    std::list<Worker> joining;
    {
      std::lock_guard<std::mutex> g(mutex_);
      joining.swap(workers_);
    }
    if (joining.empty()) break;
    for (auto& w : joining) w.thread.join();
  }
  for (int* fd : {&printListener_, &statusListener_, &udp_, &searchUdp_, &negotiationUdp_, &forgerUdp_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  started_ = false;
}

void PrinterEmulator::spawn(std::function<void()> work) {
  // Threads that have ended are joined as new ones start, so that a long
  // run with many connections does not keep them all.
  for (auto it = workers_.begin(); it != workers_.end();) {
    // done is set as the thread's last step, so this join hardly waits although mutex_ is held.
    if (it->done->load()) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
  auto done = std::make_shared<std::atomic<bool>>(false);
  workers_.push_back(Worker{std::thread([work = std::move(work), done] {
                              work();
                              *done = true;
                            }),
                            done});
}

// Sleeps for d and returns true if the server is still running. Other notifications on changed_ do
// not shorten the sleep, since only stopping_ satisfies the condition.
bool PrinterEmulator::waitWhileStopped(std::chrono::milliseconds d) {
  std::unique_lock<std::mutex> l(mutex_);
  changed_.wait_for(l, d, [&] { return stopping_.load(); });
  return !stopping_;
}

// --- Faults ----------------------------------------------------------------

void PrinterEmulator::setRefuseConnections(bool on) {
  std::unique_lock<std::mutex> l(mutex_);
  refuse_ = on;
  changed_.notify_all();
  // Without an accept loop there is nothing to wait for. Once running, on = true waits for the
  // listener to become -1 and on = false for it to be open again; the limit covers a port that
  // cannot be bound again.
  if (!started_) return;
  // The accept loop owns the listener; wait until it has followed.
  changed_.wait_for(l, std::chrono::seconds(2), [&] { return (printListener_ < 0) == on || stopping_; });
}

void PrinterEmulator::setNeverAccept(bool on) {
  std::lock_guard<std::mutex> g(mutex_);
  // The listener stays open, so the kernel completes connections into its backlog. They are
  // accepted once the switch is off.
  neverAccept_ = on;
}

void PrinterEmulator::setStopReading(bool on) {
  std::lock_guard<std::mutex> g(mutex_);
  // Unread data fills the socket buffers until TCP flow control holds the host back. Status
  // connections are still read.
  stopReading_ = on;
}

void PrinterEmulator::setSplitReplies(bool on) { split_ = on; }

void PrinterEmulator::setSearchFlood(bool on) {
  std::lock_guard<std::mutex> g(mutex_);
  searchFlood_ = on;
}

std::vector<std::chrono::steady_clock::time_point> PrinterEmulator::modelQueryTimes() const {
  std::lock_guard<std::mutex> g(mutex_);
  return queryTimes_;
}

std::size_t PrinterEmulator::datagramAnswers() const {
  std::lock_guard<std::mutex> g(mutex_);
  return datagramAnswers_;
}

// --- Serving ---------------------------------------------------------------

void PrinterEmulator::write(Connection& c, const EmulatorBytes& bytes) {
  // Held for the whole reply, so replies from different threads do not mix and the descriptor
  // stays open meanwhile. In split mode a 10-byte reply holds it for at least 20 ms.
  std::lock_guard<std::mutex> w(c.writeMutex);
  if (c.fd < 0) return;
  if (!split_) {
    writeAll(c.fd, bytes.data(), bytes.size());
    return;
  }
  for (std::uint8_t b : bytes) {
    if (!writeAll(c.fd, &b, 1)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void PrinterEmulator::acceptLoop(int* listener, std::uint16_t port, bool printPort) {
  while (!stopping_) {
    {
      std::unique_lock<std::mutex> l(mutex_);
      // Only this thread opens or closes the print listener while serving, which is why it may
      // poll it later without the lock.
      if (printPort && refuse_ && *listener >= 0) {
        ::close(*listener);
        *listener = -1;
        changed_.notify_all();
      }
      if (printPort && !refuse_ && *listener < 0) {
        // Binding runs unlocked. If refusal is switched on meanwhile, the next round closes the
        // new listener; if binding fails, the listener stays -1 and is tried again after the short
        // wait below.
        l.unlock();
        const int fd = bindSocket(SOCK_STREAM, port);
        l.lock();
        *listener = fd;
        changed_.notify_all();
      }
      // A portable printer serves one connection at a time; the next waits.
      const bool busy = printPort && options_.printer == EmulatedPrinter::Portable && model_.openLinks() > 0;
      if (*listener < 0 || (printPort && neverAccept_) || busy) {
        changed_.wait_for(l, std::chrono::milliseconds(5));
        continue;
      }
    }
    pollfd p{*listener, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(kSlice.count())) <= 0) continue;
    {
      std::lock_guard<std::mutex> g(mutex_);
      // The fault may have been switched on during the poll. The connection then stays in the
      // backlog unaccepted.
      if (printPort && (neverAccept_ || refuse_)) continue;
    }
    const int fd = ::accept4(*listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // The TCP handshake is already complete here, so a refused host sees its connect succeed and
    // then the connection close.
    if (printPort && !admitted(fd)) {
      ::close(fd);
      continue;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Limits how long a host that does not read can block one send, and with it the write lock and
    // the thread that is replying.
    timeval sendLimit{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
    auto c = std::make_shared<Connection>();
    // Set before connect(), because the greeting can go through the callback before connect()
    // returns. The callback holds only a weak pointer, so it does not keep an ended connection
    // alive.
    c->fd = fd;
    // A printer greets at once with its status; that must not wait for a
    // thread to start.
    c->link = model_.connect(printPort ? PrinterModel::Channel::Print : PrinterModel::Channel::StatusPort,
                             [this, weak = std::weak_ptr<Connection>(c)](const EmulatorBytes& bytes) {
                               if (const auto connection = weak.lock()) write(*connection, bytes);
                             });
    std::lock_guard<std::mutex> g(mutex_);
    spawn([this, c, printPort] { serve(c, printPort); });
  }
}

void PrinterEmulator::udpLoop() {
  constexpr auto kFloodEvery = std::chrono::milliseconds(500);
  std::uint8_t datagram[1024];
  // The flood fault's asker and answer.
  std::optional<sockaddr_in> asker;
  EmulatorBytes lastAnswer;
  Clock::time_point nextFlood{};
  auto answer = [&](const EmulatorBytes& bytes, const sockaddr_in& to) {
    ::sendto(udp_, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    std::lock_guard<std::mutex> g(mutex_);
    ++datagramAnswers_;
  };
  while (!stopping_) {
    bool flood;
    {
      std::lock_guard<std::mutex> g(mutex_);
      flood = searchFlood_;
    }
    // Repeats need an earlier answered datagram, as both the asker and the bytes come from it.
    if (flood && asker && Clock::now() >= nextFlood) {
      answer(lastAnswer, *asker);
      nextFlood += kFloodEvery;
    }
    pollfd p[2] = {{udp_, POLLIN, 0}, {searchUdp_, POLLIN, 0}};
    if (::poll(p, searchUdp_ >= 0 ? 2 : 1, static_cast<int>(kSlice.count())) <= 0) continue;
    for (const pollfd& ready : p) {
      // Without a search socket the second entry has fd -1 and is skipped.
      if (ready.fd < 0 || (ready.revents & POLLIN) == 0) continue;
      sockaddr_in from{};
      socklen_t fromLength = sizeof from;
      const ssize_t n =
          ::recvfrom(ready.fd, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (n <= 0) continue;
      // Only datagrams the model answers are timed and remembered for the flood.
      const auto reply = model_.answerDatagram(datagram, static_cast<std::size_t>(n));
      if (!reply) continue;
      {
        std::lock_guard<std::mutex> g(mutex_);
        queryTimes_.push_back(Clock::now());
      }
      answer(*reply, from);
      asker = from;
      lastAnswer = *reply;
      nextFlood = Clock::now() + kFloodEvery;
    }
  }
}

void PrinterEmulator::timerLoop() {
  platform::Clock& clock = model_.clock();
  std::unique_lock<std::mutex> l(mutex_);
  while (!stopping_) {
    // The model is asked without the lock because its schedule callback takes it. A kick between
    // nextDue() and the relock leaves timerKicked_ set, so the wait ends at once and the next
    // round reads the new due time.
    l.unlock();
    const auto due = model_.nextDue();
    l.lock();
    // Nothing scheduled: sleep until the model says otherwise.
    const platform::TimePoint deadline = due ? *due : clock.now() + std::chrono::hours(1);
    clock.waitUntil(changed_, l, deadline, [&] { return stopping_ || timerKicked_; });
    timerKicked_ = false;
    if (stopping_) break;
    l.unlock();
    model_.runDue();
    l.lock();
  }
}

void PrinterEmulator::serve(std::shared_ptr<Connection> c, bool printPort) {
  std::vector<std::uint8_t> buffer(printPort ? 64 * 1024 : 256);
  // A status connection that never asks is given up after a while.
  const auto giveUp = Clock::now() + std::chrono::seconds(10);
  // The limit for status connections runs from their start and is not extended by requests.
  while (!stopping_ && (printPort || Clock::now() < giveUp)) {
    bool holdOff;
    {
      std::lock_guard<std::mutex> g(mutex_);
      holdOff = printPort && stopReading_;
    }
    if (holdOff) {
      if (!waitWhileStopped(std::chrono::milliseconds(5))) break;
      continue;
    }
    pollfd p{c->fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(kSlice.count())) <= 0) continue;
    const ssize_t n = ::recv(c->fd, buffer.data(), buffer.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 means the host has closed its sending side; it may still be receiving.
    if (n == 0 && printPort) keepSendingAfterClose(*c);
    if (n <= 0) break;
    if (!model_.receive(c->link, buffer.data(), static_cast<std::size_t>(n))) break;
  }
  {
    // Waits for a reply in progress before closing. The model hears of the end only afterwards, so
    // the socket is already closed when the link is given up.
    std::lock_guard<std::mutex> w(c->writeMutex);
    ::shutdown(c->fd, SHUT_RDWR);
    ::close(c->fd);
    c->fd = -1;
  }
  model_.disconnect(c->link);
}

// --- The negotiated printer ----------------------------------------------------

bool PrinterEmulator::setForgedAnswers(const std::string& fromAddress, std::size_t answers) {
  std::lock_guard<std::mutex> g(mutex_);
  if (forgerUdp_ < 0) forgerUdp_ = bindSocket(SOCK_DGRAM, kNegotiationPort, fromAddress);
  if (forgerUdp_ < 0) return false;
  // Replaces what was left: with 3 still to forge, a call with 2 leaves 2. A failed bind leaves
  // the count as it was.
  forgedLeft_ = answers;
  return true;
}

std::size_t PrinterEmulator::forgedAnswers() const {
  std::lock_guard<std::mutex> g(mutex_);
  return forged_;
}

void PrinterEmulator::setKeepSendingAfterClose(bool on) {
  std::lock_guard<std::mutex> g(mutex_);
  keepSendingAfterClose_ = on;
}

std::size_t PrinterEmulator::bytesSentAfterClose() const {
  std::lock_guard<std::mutex> g(mutex_);
  return afterCloseBytes_;
}

void PrinterEmulator::negotiationLoop() {
  std::uint8_t datagram[1024];
  while (!stopping_) {
    pollfd p{negotiationUdp_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(kSlice.count())) <= 0) continue;
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = ::recvfrom(negotiationUdp_, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from),
                                 &fromLength);
    if (n <= 0) continue;
    char sender[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &from.sin_addr, sender, sizeof sender);
    const auto answer = model_.answerNegotiation(datagram, static_cast<std::size_t>(n), sender);
    if (!answer) continue;
    // A forged answer carries the model's bytes unchanged and differs only in its source address.
    // Requests that get no answer do not use up the count.
    int out = negotiationUdp_;
    {
      std::lock_guard<std::mutex> g(mutex_);
      if (forgedLeft_ > 0 && forgerUdp_ >= 0) {
        --forgedLeft_;
        ++forged_;
        out = forgerUdp_;
      }
    }
    ::sendto(out, answer->data(), answer->size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&from),
             sizeof from);
  }
}

bool PrinterEmulator::admitted(int fd) {
  if (options_.printer != EmulatedPrinter::Negotiated) return true;
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) < 0) return false;
  char address[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
  return model_.takeAnnouncedPair(address, ntohs(peer.sin_port));
}

void PrinterEmulator::keepSendingAfterClose(Connection& c) {
  {
    std::lock_guard<std::mutex> g(mutex_);
    // Read once, at the half-close, so switching the fault off later does not end a sending
    // already under way.
    if (!keepSendingAfterClose_) return;
  }
  // Until the host's close makes a send fail, or at most 30 s.
  const EmulatorBytes junk(100, 0x20);
  const auto giveUp = Clock::now() + std::chrono::seconds(30);
  while (!stopping_ && Clock::now() < giveUp) {
    {
      // Locked for each chunk, so the model's replies can go out between chunks.
      std::lock_guard<std::mutex> w(c.writeMutex);
      if (c.fd < 0 || !writeAll(c.fd, junk.data(), junk.size())) return;
    }
    {
      std::lock_guard<std::mutex> g(mutex_);
      // Counted once the kernel has taken the whole chunk. At 100 bytes per 5 ms, the 30 s limit
      // allows about 600000 bytes.
      afterCloseBytes_ += junk.size();
    }
    if (!waitWhileStopped(std::chrono::milliseconds(5))) return;
  }
}

}  // namespace tools
