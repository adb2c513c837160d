#pragma once
// A small HTTP/1.1 server for tests, on a loopback address of the test's
// own: each path has a scripted answer, given in full, sent without end,
// or never sent (a stalled server). Every connection is served on a thread
// of its own, and each request is counted by path.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tests {

class LoopbackHttpServer {
 public:
  enum class Send {
    Whole,    // head, then body, then close
    Endless,  // head, then zeros until the client leaves
    Nothing,  // the request is read, and nothing is ever answered
    HeadOnly, // head, then nothing more while the connection lasts
  };
  struct Answer {
    std::string head;  // status line and headers, each ending in CRLF, the blank line included
    std::vector<std::uint8_t> body;
    Send send = Send::Whole;
  };

  // A complete answer with a Content-Length.
  static Answer reply(int status, const std::string& reason, const std::vector<std::uint8_t>& body,
                      const std::string& extraHeaders = {});
  static Answer redirect(int status, const std::string& location);

  explicit LoopbackHttpServer(std::string address);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  // Set the answers before starting. Unknown paths get 404.
  void answer(const std::string& path, Answer a);
  // Binds an ephemeral port and starts serving; false when it cannot.
  bool start();
  std::string url(const std::string& path) const;

  // Waits until `count` requests for path have arrived; false if they have
  // not within a real-time bound that only keeps a broken test from hanging.
  bool waitForRequests(const std::string& path, int count = 1);
  int requests(const std::string& path);

 private:
  void acceptLoop();
  void serve(int fd);
  bool waitWritable(int fd);

  std::string address_;
  std::uint16_t port_ = 0;
  int listener_ = -1;
  int stop_[2] = {-1, -1};  // a pipe: readable once the server stops
  std::map<std::string, Answer> answers_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::map<std::string, int> requests_;
  std::thread acceptor_;
  std::vector<std::thread> connections_;
};

}  // namespace tests
