#pragma once
// A LAN receipt printer on a loopback address, for tests and for trying the
// port layer by hand. It plays a desktop Vuva printer or an ESC/POS printer:
// print data on TCP port 9100 (or a fixed port), status requests on 9101, the
// model query on UDP 22222, automatic status blocks, framed firmware and
// DIP-switch replies, the ETB and print-end counters of the checked block
// with a print latency, and a record of everything it received. Its state
// and a set of faults can be changed while it runs.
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

namespace tools {

using EmulatorBytes = std::vector<std::uint8_t>;

enum class EmulatedPrinter {
  Vuva,    // automatic status blocks, ETB counter, framed replies
  EscPos,  // 4-byte status on 9101 and, once GS a asks, on the print
           // connection; print-end counter, raw replies
  Portable,  // one connection, one-byte status and checked-block answers
};

// How replies are spoiled.
enum class ReplyFault {
  None,
  Malformed,  // a status block with an invalid header; replies without their end
  Short,      // only the first part of each reply, the rest never comes
  Oversized,  // lengths that announce more than the reply holds or than fits
};

struct EmulatorOptions {
  std::string address = "127.0.0.1";
  EmulatedPrinter printer = EmulatedPrinter::Vuva;
  std::uint16_t printPort = 9100;
  bool listenStatusPort = true;  // TCP 9101
  bool answerModelQuery = true;  // UDP 22222
  // The model query answer: interface name (offset 36) and model text (204).
  std::string interfaceName = "ZEZI-ZE05/06";
  std::string modelText = "RAD143 (RAD_O-001)";
  std::string firmware = "RAD143 (RAD_O-001) Ver1.0";
  std::uint8_t dipSwitch1 = 0x00;
  std::uint8_t dipSwitch2 = 0x00;
  unsigned statusLength = 9;     // length of the Vuva status blocks, 7 to 15
  bool dataAtOffset4 = false;    // put the 3A 42 data mark at payload offset 4
  std::chrono::milliseconds printLatency{0};
  bool recordBytes = true;       // keep every received byte (off: only count them)
  bool countEtb = true;          // off: ETBs leave the counter to setEtbCounter
  // Portable printer: the answer to the identification request (nothing:
  // the firmware text followed by 0A 00).
  std::optional<EmulatorBytes> identification;
};

class PrinterEmulator {
 public:
  explicit PrinterEmulator(EmulatorOptions options);
  ~PrinterEmulator();
  PrinterEmulator(const PrinterEmulator&) = delete;
  PrinterEmulator& operator=(const PrinterEmulator&) = delete;

  // Binds and starts serving; false when an address cannot be bound.
  bool start();
  void stop();
  const EmulatorOptions& options() const { return options_; }

  // Printer state; a change sends a status block to every Vuva connection
  // and the automatic status to every ESC/POS connection that asked for it.
  void setOffline(bool on);
  void setCoverOpen(bool on);
  void setPaperEmpty(bool on);
  void setCompulsionSwitch(bool on);
  void setEtbCounter(std::uint8_t value);
  std::uint8_t etbCounter() const;

  // Faults.
  void setRefuseConnections(bool on);  // the print port stops listening
  void setNeverAccept(bool on);        // connections complete but are never served
  void setStopReading(bool on);        // received data is left unread
  // Closes the print connection once this many bytes have arrived in all.
  void setCloseAfterBytes(std::optional<std::size_t> bytes);
  void setSplitReplies(bool on);       // every reply goes out one byte at a time
  void setReplyDelay(std::chrono::milliseconds delay);
  void setOfflineAfterBytes(std::optional<std::size_t> bytes);  // goes offline mid-job
  void setReplyFault(ReplyFault fault);
  // Replaces the model query answer with these bytes (nothing: the normal one).
  void setModelQueryAnswer(std::optional<EmulatorBytes> datagram);
  // Portable printer: the bytes sent for each end of a checked block
  // (0x26 unless set).
  void setBlockAnswers(EmulatorBytes answers);
  // Sends bytes as they are on every open print connection.
  void sendRaw(const EmulatorBytes& bytes);

  // Records.
  std::vector<EmulatorBytes> connectionBytes() const;  // per print connection, in accept order
  std::size_t acceptedConnections() const;
  std::size_t modelQueries() const;
  std::size_t statusPortRequests() const;
  std::size_t printedBytes() const;  // bytes outside commands
  std::size_t receivedBytes() const;  // on all print connections
  // Print and status connections still open on the printer's side.
  int openConnections() const;
  bool waitUntilIdle(std::chrono::milliseconds limit) const;
  // Waits until a print connection has received at least n bytes in all.
  bool waitForBytes(std::size_t n, std::chrono::milliseconds limit) const;

 private:
  struct Connection;

  void acceptLoop(int* listener, std::uint16_t port, bool printPort);
  void udpLoop();
  void servePrint(std::shared_ptr<Connection> connection);
  void serveStatusPort(int fd);
  void handleByte(Connection& c, std::uint8_t byte);
  void onEtb(Connection& c);
  void onCounterCommand(Connection& c, std::uint8_t which);
  void handlePortable(Connection& c, std::uint8_t byte);
  int openPrintConnections() const;  // with the mutex held

  EmulatorBytes statusBlock(bool forStatusPort, const EmulatorBytes* data) const;
  EmulatorBytes escPosStatus() const;
  EmulatorBytes automaticStatus() const;  // the 4 bytes GS a sends back
  EmulatorBytes modelAnswer() const;
  void reply(Connection& c, EmulatorBytes bytes);
  bool writeAll(int fd, const std::uint8_t* bytes, std::size_t size);
  void broadcastStatus();
  bool offlineNow() const;
  bool pause(std::chrono::milliseconds d);  // false when stopping
  int bindTcp(std::uint16_t port);

  EmulatorOptions options_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::atomic<bool> stopping_{false};
  bool started_ = false;

  // State.
  bool offline_ = false;
  bool coverOpen_ = false;
  bool paperEmpty_ = false;
  bool compulsion_ = false;
  std::uint8_t etbCounter_ = 0;
  unsigned pendingEtbs_ = 0;
  bool counterArmed_ = false;
  std::uint8_t jobsFinished_ = 0;

  // Faults.
  bool refuse_ = false;
  bool neverAccept_ = false;
  bool stopReading_ = false;
  std::optional<std::size_t> closeAfter_;
  bool split_ = false;
  std::chrono::milliseconds replyDelay_{0};
  std::optional<std::size_t> offlineAfter_;
  std::size_t bytesSinceOfflineArmed_ = 0;
  ReplyFault fault_ = ReplyFault::None;
  std::optional<EmulatorBytes> modelAnswerOverride_;
  EmulatorBytes blockAnswers_{0x26};

  // Records.
  std::vector<std::shared_ptr<Connection>> connections_;
  std::size_t accepted_ = 0;
  std::size_t modelQueries_ = 0;
  std::size_t statusRequests_ = 0;
  std::size_t printed_ = 0;
  std::size_t received_ = 0;
  int open_ = 0;

  int printListener_ = -1;
  int statusListener_ = -1;
  int udp_ = -1;
  std::list<std::thread> threads_;
};

}  // namespace tools
