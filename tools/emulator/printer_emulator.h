#pragma once
// A LAN receipt printer on a loopback address, for tests and for trying the
// port layer by hand: the printer model (printer_model.h) carried over TCP
// and UDP. Print data on TCP port 9100 (or a fixed port), status requests on
// 9101, the model query on UDP 22222. The model plays the printer; this
// server only moves its bytes and adds the faults of a network: refused,
// never-served and unread connections, replies that trickle in byte by
// byte.
//
// Each instance binds its own address, so many can run at once on the fixed
// ports.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "tools/emulator/printer_model.h"

namespace tools {

struct EmulatorOptions : PrinterSettings {
  std::uint16_t printPort = 9100;
  bool listenStatusPort = true;  // TCP 9101
  bool answerModelQuery = true;  // UDP 22222
  // Also hear the printer search on UDP 22222 of this broadcast address
  // (empty: only on the printer's own address). The answer goes out from the
  // printer's own address, as a real printer's does.
  std::string searchBroadcastAddress;
  // What the print latency and the reply delay run on (null: the real
  // clock; the process clock a test installs is left to the host side).
  std::shared_ptr<platform::Clock> clock;
};

class PrinterEmulator {
 public:
  explicit PrinterEmulator(EmulatorOptions options);
  ~PrinterEmulator();
  PrinterEmulator(const PrinterEmulator&) = delete;
  PrinterEmulator& operator=(const PrinterEmulator&) = delete;

  // Binds and starts serving; false when an address cannot be bound, and
  // then startError() says which and why.
  bool start();
  void stop();
  const EmulatorOptions& options() const { return options_; }
  // "127.0.0.1:9100 (TCP): Address already in use", after a failed start.
  const std::string& startError() const { return startError_; }
  // The print port bound (the one asked for, or the one the system chose
  // for port 0).
  std::uint16_t printPort() const { return printPort_; }
  // The printer this server carries.
  PrinterModel& model() { return model_; }
  const PrinterModel& model() const { return model_; }

  // Printer state; see PrinterModel.
  void setOffline(bool on) { model_.setOffline(on); }
  void setCoverOpen(bool on) { model_.setCoverOpen(on); }
  void setPaperEmpty(bool on) { model_.setPaperEmpty(on); }
  void setCompulsionSwitch(bool on) { model_.setCompulsionSwitch(on); }
  void setEtbCounter(std::uint8_t value) { model_.setEtbCounter(value); }
  std::uint8_t etbCounter() const { return model_.etbCounter(); }

  // Faults of the network.
  void setRefuseConnections(bool on);  // the print port stops listening
  void setNeverAccept(bool on);        // connections complete but are never served
  void setStopReading(bool on);        // received data is left unread
  void setSplitReplies(bool on);       // every reply goes out one byte at a time
  // Once asked, the printer answers the last asker again every 0.5 s, unasked.
  void setSearchFlood(bool on);
  // The negotiated printer: the next `answers` UDP answers go out from port
  // 9100 of another address (forged) instead of the printer's own; false
  // when that address cannot be bound.
  bool setForgedAnswers(const std::string& fromAddress, std::size_t answers);
  // Once the host has half-closed a print connection, the printer keeps
  // sending on it until the host closes it for good.
  void setKeepSendingAfterClose(bool on);
  // Faults of the printer; see PrinterModel.
  void setCloseAfterBytes(std::optional<std::size_t> bytes) { model_.setCloseAfterBytes(bytes); }
  void setReplyDelay(std::chrono::milliseconds delay) { model_.setReplyDelay(delay); }
  void setOfflineAfterBytes(std::optional<std::size_t> bytes) { model_.setOfflineAfterBytes(bytes); }
  void setReplyFault(ReplyFault fault) { model_.setReplyFault(fault); }
  void setReplyCut(std::optional<std::size_t> bytes) { model_.setReplyCut(bytes); }
  void setModelQueryAnswer(std::optional<EmulatorBytes> datagram) { model_.setModelQueryAnswer(std::move(datagram)); }
  void setBlockAnswers(EmulatorBytes answers) { model_.setBlockAnswers(std::move(answers)); }
  void sendRaw(const EmulatorBytes& bytes) { model_.sendRaw(bytes); }

  // Records.
  std::vector<EmulatorBytes> connectionBytes() const { return model_.linkBytes(); }  // per print connection
  std::size_t acceptedConnections() const { return model_.printLinks(); }
  std::size_t modelQueries() const { return model_.modelQueries(); }
  // When each model query or search request came (the real clock), and how
  // many answers went out by UDP, flooded ones included.
  std::vector<std::chrono::steady_clock::time_point> modelQueryTimes() const;
  std::size_t datagramAnswers() const;
  // The negotiated printer's records; see PrinterModel.
  std::size_t connectionRequests() const { return model_.connectionRequests(); }
  std::vector<platform::TimePoint> negotiationTimes() const { return model_.negotiationTimes(); }
  std::size_t refusedConnections() const { return model_.refusedConnections(); }
  std::size_t forgedAnswers() const;
  // Bytes sent after a host's half-close, and whether every such sending
  // ended because the host closed.
  std::size_t bytesSentAfterClose() const;
  std::size_t statusPortRequests() const { return model_.statusPortRequests(); }
  std::size_t statusRequests() const { return model_.statusRequests(); }
  std::size_t statusConnections() const { return model_.statusConnections(); }
  std::vector<JobRecord> jobs() const { return model_.jobs(); }
  std::size_t printedBytes() const { return model_.printedBytes(); }
  std::size_t receivedBytes() const { return model_.receivedBytes(); }
  // Print and status connections still open on the printer's side.
  int openConnections() const { return model_.openLinks(); }
  bool waitUntilIdle(std::chrono::milliseconds limit) const { return model_.waitUntilIdle(limit); }
  // Waits until a print connection has received at least n bytes in all.
  bool waitForBytes(std::size_t n, std::chrono::milliseconds limit) const { return model_.waitForBytes(n, limit); }
  // Waits until the printer has taken at least n print connections in all.
  bool waitForConnections(std::size_t n, std::chrono::milliseconds limit) const {
    return model_.waitForPrintLinks(n, limit);
  }

 private:
  struct Connection;
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void acceptLoop(int* listener, std::uint16_t port, bool printPort);
  void udpLoop();
  void negotiationLoop();
  // Whether the printer takes a print connection that has just come in.
  bool admitted(int fd);
  // The keep-sending fault on a connection its host has half-closed.
  void keepSendingAfterClose(Connection& c);
  void timerLoop();
  void serve(std::shared_ptr<Connection> connection, bool printPort);
  void write(Connection& c, const EmulatorBytes& bytes);
  void spawn(std::function<void()> work);  // with mutex_ held
  bool waitWhileStopped(std::chrono::milliseconds d);  // false when stopping
  int bindSocket(int type, std::uint16_t port);  // SOCK_STREAM: listening
  int bindSocket(int type, std::uint16_t port, const std::string& address);
  bool fail(std::uint16_t port, const char* protocol);  // records startError_, closes all

  EmulatorOptions options_;
  PrinterModel model_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::atomic<bool> stopping_{false};
  bool started_ = false;
  bool timerKicked_ = false;
  std::string startError_;
  std::uint16_t printPort_ = 0;

  // Network faults.
  bool refuse_ = false;
  bool neverAccept_ = false;
  bool stopReading_ = false;
  std::atomic<bool> split_{false};
  bool searchFlood_ = false;
  std::size_t forgedLeft_ = 0;
  std::size_t forged_ = 0;
  bool keepSendingAfterClose_ = false;
  std::size_t afterCloseBytes_ = 0;

  // Records of the UDP side.
  std::vector<std::chrono::steady_clock::time_point> queryTimes_;
  std::size_t datagramAnswers_ = 0;

  int printListener_ = -1;
  int statusListener_ = -1;
  int udp_ = -1;
  int searchUdp_ = -1;  // bound to the search broadcast address
  int negotiationUdp_ = -1;  // the negotiated printer's UDP port 9100
  int forgerUdp_ = -1;       // port 9100 of the forged answers' address
  std::list<Worker> workers_;
};

}  // namespace tools
