/*
 * Serves prepared HTTP answers from its own threads, including replies that stall, never end or
 * never come. Answers are stored by path before start(), which opens the socket and launches the
 * accepting thread; each connection then gets a thread that reads one request, counts it and
 * answers. mutex_ guards the counts and the thread list, but answers_ is read without it and must
 * stay unchanged while the server runs. The destructor writes to a pipe that every poll also
 * watches, then joins the threads.
 */
#include "tests/bridge/loopback_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace tests {

// extraHeaders must consist of whole lines ending in \r\n, because the blank line that closes the
// head follows directly.
LoopbackHttpServer::Answer LoopbackHttpServer::reply(int status, const std::string& reason,
                                                     const std::vector<std::uint8_t>& body,
                                                     const std::string& extraHeaders) {
  Answer a;
  a.head = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n" + extraHeaders + "\r\n";
  a.body = body;
  return a;
}

LoopbackHttpServer::Answer LoopbackHttpServer::redirect(int status, const std::string& location) {
  return reply(status, "Moved", {}, "Location: " + location + "\r\n");
}

LoopbackHttpServer::LoopbackHttpServer(std::string address) : address_(std::move(address)) {}

LoopbackHttpServer::~LoopbackHttpServer() {
  if (stop_[1] >= 0) {
    (void)::write(stop_[1], "x", 1);
    // Joined first, so that no more connections can be added to the list taken below.
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> connections;
    {
      // The joins happen outside the lock, because serve() needs mutex_ to count its request and
      // would otherwise never finish.
      std::lock_guard<std::mutex> g(mutex_);
      connections.swap(connections_);
    }
    for (auto& t : connections) t.join();
    ::close(stop_[0]);
    ::close(stop_[1]);
  }
  if (listener_ >= 0) ::close(listener_);
}

void LoopbackHttpServer::answer(const std::string& path, Answer a) { answers_[path] = std::move(a); }

bool LoopbackHttpServer::start() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) return false;
  sockaddr_in at{};
  at.sin_family = AF_INET;
  if (::inet_pton(AF_INET, address_.c_str(), &at.sin_addr) != 1) return false;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) return false;
  if (::listen(listener_, 16) != 0) return false;
  // The port was left at 0, so the system chose a free one; url() needs the actual number.
  socklen_t length = sizeof at;
  if (::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &length) != 0) return false;
  port_ = ntohs(at.sin_port);
  if (::pipe2(stop_, O_CLOEXEC) != 0) return false;
  acceptor_ = std::thread([this] { acceptLoop(); });
  return true;
}

std::string LoopbackHttpServer::url(const std::string& path) const {
  return "http://" + address_ + ":" + std::to_string(port_) + path;
}

// Returns false after 30 seconds; requests counted before the call are included.
bool LoopbackHttpServer::waitForRequests(const std::string& path, int count) {
  std::unique_lock<std::mutex> l(mutex_);
  return arrived_.wait_for(l, std::chrono::seconds(30), [&] { return requests_[path] >= count; });
}

int LoopbackHttpServer::requests(const std::string& path) {
  std::lock_guard<std::mutex> g(mutex_);
  return requests_[path];
}

void LoopbackHttpServer::acceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    // The stop byte is never read, so the pipe stays readable and one write wakes all threads.
    if (fds[1].revents != 0) return;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> g(mutex_);
    connections_.emplace_back([this, fd] {
      serve(fd);
      ::close(fd);
    });
  }
}

bool LoopbackHttpServer::waitWritable(int fd) {
  pollfd fds[2] = {{fd, POLLOUT, 0}, {stop_[0], POLLIN, 0}};
  return ::poll(fds, 2, -1) > 0 && fds[1].revents == 0 && (fds[0].revents & POLLOUT) != 0;
}

void LoopbackHttpServer::serve(int fd) {
  // The request head.
  std::string request;
  // The head may arrive in pieces; a request body is not awaited.
  while (request.find("\r\n\r\n") == std::string::npos) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) <= 0 || fds[1].revents != 0) return;
    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    request.append(buffer, static_cast<std::size_t>(n));
  }
  // "GET /a HTTP/1.1" gives start 4 and path "/a"; a query string stays part of the path.
  const std::size_t start = request.find(' ') + 1;
  const std::string path = request.substr(start, request.find(' ', start) - start);
  const auto known = answers_.find(path);
  const Answer answer = known != answers_.end() ? known->second : reply(404, "Not Found", {});
  {
    // Counted before anything is sent, so a test can wait for a request whose answer is held back.
    std::lock_guard<std::mutex> g(mutex_);
    ++requests_[path];
  }
  arrived_.notify_all();

  const auto sendAll = [&](const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      if (!waitWritable(fd)) return false;
      // MSG_NOSIGNAL turns a closed connection into an error instead of SIGPIPE; MSG_DONTWAIT
      // keeps send from blocking where the stop pipe goes unnoticed.
      const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  };
  const auto waitForStop = [&] {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    while (::poll(fds, 2, -1) > 0 && fds[1].revents == 0) {
      char sink[256];
      // Incoming data is drained, or poll would return at once each time.
      if (::recv(fd, sink, sizeof sink, 0) <= 0) return;  // the client left
    }
  };

  if (answer.send == Send::Nothing) return waitForStop();
  if (!sendAll(reinterpret_cast<const std::uint8_t*>(answer.head.data()), answer.head.size())) return;
  switch (answer.send) {
    case Send::Whole: sendAll(answer.body.data(), answer.body.size()); break;
    case Send::Endless: {
      const std::vector<std::uint8_t> zeros(65536);
      // Ends only when the client leaves or the server stops.
      while (sendAll(zeros.data(), zeros.size())) {
      }
      break;
    }
    // The connection stays open, leaving the client waiting for the announced body.
    case Send::HeadOnly: waitForStop(); break;
    case Send::Nothing: break;
  }
}

}  // namespace tests
