#pragma once
// The emulated receipt printer itself, whatever carries its bytes: the byte
// interpreter of a desktop Vuva printer, an ESC/POS printer and a portable
// printer, with their state, counters, replies, records and faults. Bytes go
// in, bytes come out; the model opens no socket and starts no thread. It is
// the test's side of every link, so it knows nothing of the printer
// library's command code: the commands it understands are written out below
// as the byte sequences a printer sees.
//
// A carrier (the socket server PrinterEmulator, or a simulator of another
// link) drives it like this:
//
//   - connect() opens a link for each connection, session or channel the
//     carrier has, with a sink that takes the link's replies. A print link
//     is the printer's data channel (TCP 9100, an accessory session, a
//     Bluetooth LE characteristic); a status-port link is the desktop
//     printers' status connection (TCP 9101), answered once per link.
//   - receive() feeds every chunk the link received, in order. How the bytes
//     are cut into chunks does not matter, with one exception: a run of NULs
//     that a Vuva printer takes for the status probe is answered once per
//     chunk (see "status probe" below). A false result means the printer
//     dropped the link (the "closes after N bytes" fault); the carrier ends
//     the link then.
//   - disconnect() when the link is gone. Replies still due to it are
//     dropped.
//   - answerDatagram() answers the model query datagram (UDP 22222 on the
//     LAN).
//   - Replies may come later than the bytes that asked for them (the print
//     latency, the reply delay) or unasked (status on every change, the ETB
//     counter once a job is printed, sendRaw). The model keeps them on its
//     clock: nextDue() says when the next one is due and runDue() delivers
//     everything due by the clock's now. The wake-up callback given to
//     onScheduleChange() is called whenever something new was scheduled, so
//     a carrier that waits for nextDue() can look again. A carrier under a
//     platform TestClock drives all of it in virtual time: advance the
//     clock, call runDue().
//
// The status probe: a Vuva printer answers a NUL that stands between
// commands (at the start of a link, after a command or after another probe)
// with its status block, as it answers the status request 1B 06 01. A NUL
// inside print data is print data. Every such NUL counts as a status request.
//
// Jobs: the records count status requests and status-port connections per
// job, so that a test can hold a checked block to what it may ask. A job is
// what one checked block frames, as the printer sees it. It begins with the
// first byte that is no status request after the end of the previous job
// (the first job with the first byte of all), and it ends with the end
// command of its checked block: the second of two ETBs in a row (Vuva), the
// print-end counter request (ESC/POS), a block end that does not follow its
// block begin directly (portable), the request at end and the counter clear
// right after it (negotiated). The status requests after that end (for the
// negotiated printer its counter requests), until the next job begins, are
// the end's waiting and count to the ended job.
//
// Sinks are called without the model's lock, from whichever thread fed the
// model, changed its state or ran runDue(): one reply at a time per link,
// in the order the printer sent them; a call that makes replies returns once
// those due at once have been handed to their sinks. A sink may block (a
// full socket), but must not call back into the model.
//
// Every other member may be called from any thread at any time.
//
// Extending it: a new command is one entry in the command table of its
// printer class (printer_model.cpp) and one case in interpret(); a new
// fault or state is a setter here that changes what the replies hold. Work
// that takes the printer time goes through finishPrinting(), the one place
// that counts pending data as printed and waits the print latency.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tools/emulator/module_settings.h"

namespace tools {

using EmulatorBytes = std::vector<std::uint8_t>;

// The commands the printers understand (printer_model.cpp).
enum class PrinterCommand : int;

enum class EmulatedPrinter {
  Vuva,      // automatic status blocks, ETB counter, framed replies
  EscPos,    // 4-byte status on the status port and, once GS a asks, on the
             // print link; print-end counter, raw replies
  Portable,  // one link, one-byte status and checked-block answers
  // A LAN printer that takes a print connection only from an address and
  // port announced to it by UDP first, answers status requests by UDP, and
  // replies raw on the print link (see "The negotiated printer" below).
  Negotiated,
};

// How replies are spoiled.
enum class ReplyFault {
  None,
  Malformed,  // a status block with an invalid header; replies without their end
  Short,      // only the first half of each reply, the rest never comes
  Oversized,  // lengths that announce more than the reply holds or than fits
};

// What the printer is and what it answers with.
struct PrinterSettings {
  EmulatedPrinter printer = EmulatedPrinter::Vuva;
  // Its IPv4 address: named in the model answer (and bound by the server).
  std::string address = "127.0.0.1";
  // The model answer: interface name (offset 36) and model text (204).
  // Without an interface name the printer announces its class's own (see
  // defaultInterfaceName); without a firmware text it has its class's own.
  std::optional<std::string> interfaceName;
  // The MAC address the model answer gives (offset 78), as six hex pairs
  // joined by ":" (empty: 00:11:62 and the last three bytes of the address).
  std::string macAddress;
  std::string modelText = "RAD143 (RAD_O-001)";
  std::optional<std::string> firmware;
  std::uint8_t dipSwitch1 = 0x00;
  std::uint8_t dipSwitch2 = 0x00;
  unsigned statusLength = 9;   // length of the Vuva status blocks, 7 to 15
  bool dataAtOffset4 = false;  // put the 3A 42 data mark at payload offset 4
  // How long a job takes to print once its end is seen (nothing: the
  // class's own, defaultPrintLatency).
  std::optional<std::chrono::milliseconds> printLatency;
  bool recordBytes = true;  // keep every received byte (off: only count them)
  bool countEtb = true;     // off: ETBs leave the counter to setEtbCounter
  // Vuva: answer the print end counter request with the fixed reply
  // 1B 1D 03 01 00 00 01 00 once the job is printed, as the portable Vuva
  // printers on Bluetooth LE do (off: a Vuva printer ignores the request).
  bool vuvaPrintEndCounter = false;
  // Portable printer: the answer to the identification request (nothing:
  // the firmware text followed by 0A 00).
  std::optional<EmulatorBytes> identification;
  // Vuva printer: the barcode reader's replies travel as data inside status
  // blocks (as on the LAN); false sends them as they are (a carrier of
  // another link that plays the printer raw). Accessory links always carry
  // them raw.
  bool readerRepliesInBlocks = true;
  // The address the Bluetooth module in front of the printer reports on an
  // accessory link, 12 characters.
  std::string moduleAddress = "0011620A0B0C";
  // The Bluetooth module in front of the printer on its accessory links
  // (bluetooth_module.h, maker_module.h), and whether its print links have
  // it too: the serial channel of a Bluetooth LE carrier does, the LAN's
  // print links do not.
  EmulatedModule bluetoothModule = EmulatedModule::AtModule;
  bool moduleOnPrintLinks = false;
};

// How a Vuva printer's barcode reader spoils its replies.
enum class BarcodeReaderFault {
  None,
  SplitReply,         // each reply comes in two pieces: the header, then the rest
  NoiseBeforeHeader,  // bytes that begin no reply come first
  LengthTooLong,      // the data reply announces (and sends) 1025 bytes
  LengthZero,         // the data reply announces no bytes
  TrailingBytes,      // bytes beyond the announced length follow the data
  LateData,           // the data reply comes 1 s after its request
  NoAnswer,           // the status request is never answered
};

// What the printer saw of one job.
struct JobRecord {
  std::size_t printedBytes = 0;
  std::size_t statusRequests = 0;     // on print and status-port links
  std::size_t statusConnections = 0;  // status-port links opened
};

// What a printer of each class announces and answers unless told otherwise:
// a Vuva printer the interface whose status comes in blocks on the print
// connection, an ESC/POS printer one whose status comes from port 9101 (it
// sends no status blocks), a portable printer its identification.
std::string defaultInterfaceName(EmulatedPrinter printer);
std::string defaultFirmware(EmulatedPrinter printer);
// 0 for every class but the negotiated printer, which takes a moment for
// every job (so that a command sent just after the one that ends a job is
// handled before the job is counted).
std::chrono::milliseconds defaultPrintLatency(EmulatedPrinter printer);

// How the negotiated printer spoils its UDP answers.
struct NegotiationFault {
  bool silent = false;                 // no answer (the request is still counted)
  std::optional<std::uint16_t> port;   // this port in place of the announced one
  std::optional<std::string> address;  // this address in place of the sender's
  std::optional<std::size_t> length;   // the answer cut or padded (00) to this length
};

class PrinterModel {
 public:
  // Print: the printer's data channel on the LAN (TCP 9100) or a Bluetooth
  // LE characteristic. StatusPort: the desktop printers' status connection
  // (TCP 9101). Accessory: the data channel of a Bluetooth or USB accessory
  // session, a print link with these differences: a Vuva printer does not
  // greet it, sends its status there only when asked (not on every change)
  // and its firmware and DIP-switch replies raw (not inside a status block); an ESC/POS printer answers DLE EOT 1, 2 and 4 with one
  // byte each; a portable printer answers ESC v with its one-byte status
  // (0x30 plus bit 0 for paper empty and bit 1 for the cover); and the
  // printer's Bluetooth module listens in front of it (bluetooth_module.h).
  enum class Channel { Print, StatusPort, Accessory };
  using LinkId = std::uint64_t;
  using Sink = std::function<void(const EmulatorBytes& reply)>;

  // clock: what the latency and the delays run on (null: the real clock).
  explicit PrinterModel(PrinterSettings settings, std::shared_ptr<platform::Clock> clock = nullptr);
  ~PrinterModel();
  PrinterModel(const PrinterModel&) = delete;
  PrinterModel& operator=(const PrinterModel&) = delete;

  // The settings, the class's defaults filled in.
  const PrinterSettings& settings() const { return settings_; }
  platform::Clock& clock() const { return *clock_; }

  // --- Links ---------------------------------------------------------------

  // A Vuva printer greets a new print link with its status block.
  LinkId connect(Channel channel, Sink sink);
  bool receive(LinkId link, const std::uint8_t* bytes, std::size_t size);
  void disconnect(LinkId link);
  // The answer to a model query datagram, or nothing for any other datagram.
  std::optional<EmulatorBytes> answerDatagram(const std::uint8_t* datagram, std::size_t size);

  // --- Time ----------------------------------------------------------------

  std::optional<platform::TimePoint> nextDue() const;
  void runDue();
  void onScheduleChange(std::function<void()> wakeUp);

  // --- State ---------------------------------------------------------------
  // A change sends a status block to every Vuva print link and the
  // automatic status to every ESC/POS print link that asked for it.

  void setOffline(bool on);
  void setCoverOpen(bool on);
  void setPaperEmpty(bool on);
  void setCompulsionSwitch(bool on);
  // The paper near-end sensor (the inner one of a Vuva status block).
  void setPaperNearEmpty(bool on);
  void setEtbCounter(std::uint8_t value);
  std::uint8_t etbCounter() const;
  // The DIP switches of channels 1 and 2 (they start as the settings say).
  void setDipSwitches(std::uint8_t channel1, std::uint8_t channel2);
  // Whether the Bluetooth module of an open link is in its command mode.
  bool inModuleCommandMode() const;

  // --- Bluetooth module ------------------------------------------------------
  // The settings, answers and record of the printer's Bluetooth modules
  // (module_settings.h); they stay while links come and go.

  ModuleState moduleState() const;
  void changeModule(const std::function<void(ModuleState&)>& edit);
  // The commands the modules took, in order.
  std::vector<EmulatorBytes> moduleCommands() const;

  // --- Barcode reader ------------------------------------------------------
  // A Vuva printer's barcode reader: 1B 1D 42 31 is answered 1B 1D 42 31 s
  // (bit 1 of s: attached; bit 0: a scan waits), 1B 1D 42 32 with
  // 1B 1D 42 32 nL nH and the oldest waiting scan (none: no bytes), and
  // 1B 1D 42 33 is the reader's open command. ESC/POS and portable printers
  // have no reader and ignore these bytes.

  void attachBarcodeReader();
  // Also forgets the scans not yet fetched.
  void detachBarcodeReader();
  // A barcode is scanned: its bytes wait for the next data request.
  void scanBarcode(const EmulatorBytes& data);
  void setBarcodeReaderFault(BarcodeReaderFault fault);
  std::size_t readerStatusRequests() const;
  std::size_t readerDataRequests() const;
  std::size_t readerOpenCommands() const;

  // --- Faults --------------------------------------------------------------

  // The printer drops its print link once this many bytes have arrived on
  // print links in all.
  void setCloseAfterBytes(std::optional<std::size_t> bytes);
  // Every reply comes this much later.
  void setReplyDelay(std::chrono::milliseconds delay);
  // Goes offline once this many more bytes have arrived (mid-job).
  void setOfflineAfterBytes(std::optional<std::size_t> bytes);
  void setReplyFault(ReplyFault fault);
  // Every reply carries only its first bytes, at most this many; the rest
  // never comes (nothing: whole replies).
  void setReplyCut(std::optional<std::size_t> bytes);
  // Replaces the model answer with these bytes (nothing: the normal one).
  void setModelQueryAnswer(std::optional<EmulatorBytes> datagram);
  // Portable printer: the bytes sent for each end of a checked block
  // (0x26 unless set).
  void setBlockAnswers(EmulatorBytes answers);
  // Sends bytes as they are on every open print link.
  void sendRaw(const EmulatorBytes& bytes);

  // --- The negotiated printer -------------------------------------------
  // Its UDP port 9100 hears two 13-byte requests that begin 00 00 30 00 23
  // 8C 00 05: the connection request (then 31 and the announced TCP port,
  // most significant byte first) and the status request (then 30). It
  // answers both with the first 8 bytes of the request, the sender's IPv4
  // address, the announced port (0 for a status request) and a status block
  // whose second byte has bit 7 set. A connection request records the pair
  // (sender address, announced port); a print connection is taken only from
  // such a pair, and uses it up.
  //
  // On the print link it replies raw: 1B 23 2C c s 0A 00 to the DIP request
  // of channel c, 1B 23 2A 2C <firmware> 0A 00 to the firmware request, and
  // a status block to every change. Its print end counter n answers the
  // request 1B 1D 03 00 00 00 at once with 1B 1D 03 00 00 00 n 00; clear
  // (04) and start (02) set n to 0 at once, arm (03) arms it, and the
  // request at end (01) acts in print order: once everything before it has
  // printed, n goes up by one if armed and the printer is online.

  // The answer to a datagram on UDP port 9100 from the sender's dotted
  // address, or nothing.
  std::optional<EmulatorBytes> answerNegotiation(const std::uint8_t* datagram, std::size_t size,
                                                 const std::string& sender);
  // Whether a print connection from this address and port was announced;
  // true uses the pair up.
  bool takeAnnouncedPair(const std::string& address, std::uint16_t port);
  // Spoils the next `answers` UDP answers this way (nothing: all from now).
  void setNegotiationFault(NegotiationFault fault, std::optional<std::size_t> answers = std::nullopt);
  // Bytes the printer sends before every reply on a print link.
  void setReplyJunk(EmulatorBytes junk);
  // Connection requests heard, answered or not.
  std::size_t connectionRequests() const;
  // When each UDP request came, answered or not, on the model's clock.
  std::vector<platform::TimePoint> negotiationTimes() const;
  // Print connections turned away for want of an announcement.
  std::size_t refusedConnections() const;

  // --- Records -------------------------------------------------------------

  std::vector<EmulatorBytes> linkBytes() const;  // per print link, in connect order
  std::size_t printLinks() const;                 // print links connected so far
  int openLinks() const;                          // print and status-port links open now
  std::size_t modelQueries() const;
  std::size_t statusPortRequests() const;  // answered on status-port links
  std::size_t statusRequests() const;      // of every kind, on every link
  std::size_t statusConnections() const;   // status-port links opened
  // One record per job, oldest first; the last one may still be running.
  std::vector<JobRecord> jobs() const;
  std::size_t printedBytes() const;   // bytes outside commands
  std::size_t receivedBytes() const;  // on all print links
  // Waits (in real time, at most limit) until no link is open.
  bool waitUntilIdle(std::chrono::milliseconds limit) const;
  // Waits until the print links have received at least n bytes in all.
  bool waitForBytes(std::size_t n, std::chrono::milliseconds limit) const;
  // Waits until at least n print links have been connected in all.
  bool waitForPrintLinks(std::size_t n, std::chrono::milliseconds limit) const;

 private:
  struct Link;
  struct Timed {
    platform::TimePoint due;
    std::uint64_t order;
    std::function<void()> action;  // runs with the lock held
  };

  // With the lock held.
  void interpret(Link& link, std::uint8_t byte);
  void takePrintData(Link& link, std::size_t bytes);
  // Vuva: the operands of the last command, and the dots of a raster band,
  // from the start of `bytes`; how many it took.
  std::size_t takeOperands(Link& link, const std::uint8_t* bytes, std::size_t size);
  void countStatusRequest();
  JobRecord& currentJob();
  void jobActivity();
  void interpretStatusPort(Link& link, const std::uint8_t* bytes, std::size_t size);
  void answerVuvaPrintEndCounter(Link& link);
  platform::TimePoint finishPrinting(Link& link);
  void at(platform::TimePoint due, std::function<void()> action);
  void reply(Link& link, EmulatorBytes bytes);     // shaped by the reply faults
  void replyRaw(Link& link, EmulatorBytes bytes);  // as it is
  void broadcastStatus();
  void releaseHeldAnswers();
  bool offlineNow() const;
  EmulatorBytes statusBlock(bool forStatusPort, const EmulatorBytes* data) const;
  EmulatorBytes escPosStatus() const;
  EmulatorBytes automaticStatus() const;  // the 4 bytes GS a sends back
  EmulatorBytes modelAnswer() const;
  std::uint8_t portableStatus() const;
  // The negotiated printer's side of interpret(), its replies (after the
  // junk) and its status block.
  void interpretNegotiated(const std::shared_ptr<Link>& link, PrinterCommand command);
  void replyNegotiated(Link& link, const EmulatorBytes& bytes);
  EmulatorBytes negotiatedStatusBlock() const;
  // The barcode reader's answer to one of its requests (with the lock held).
  void answerBarcodeReader(const std::shared_ptr<Link>& link, std::uint8_t request);
  void sendReaderReply(const std::shared_ptr<Link>& link, const EmulatorBytes& reply);
  static bool isAccessoryLink(const Link& link);
  std::uint8_t accessoryPortableStatus() const;  // the ESC v answer
  // The commands only an accessory link answers; true when the link's last
  // bytes were one.
  bool interpretAccessory(Link& link);
  // A module's answer, shaped by the module's behaviour.
  void moduleReply(Link& link, EmulatorBytes bytes);

  // Without the lock: hands every due reply to its sink, then tells the
  // carrier when something new was scheduled.
  void deliver();
  void flush(const std::shared_ptr<Link>& link);
  template <typename Change>
  void change(Change apply);

  const PrinterSettings settings_;
  const std::shared_ptr<platform::Clock> clock_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::function<void()> wakeUp_;
  bool scheduled_ = false;  // something was scheduled since the last wake-up

  // Links: every print link stays for its record; status-port links go when
  // they close.
  LinkId nextLink_ = 1;
  std::map<LinkId, std::shared_ptr<Link>> links_;
  std::vector<std::shared_ptr<Link>> printLinks_;
  std::vector<Timed> timed_;  // kept sorted by due time, then order
  std::uint64_t nextOrder_ = 0;
  platform::TimePoint printedUntil_{};

  // State.
  bool offline_ = false;
  bool coverOpen_ = false;
  bool paperEmpty_ = false;
  bool compulsion_ = false;
  bool paperNearEmpty_ = false;
  std::uint8_t dipSwitch1_;
  std::uint8_t dipSwitch2_;
  std::uint8_t etbCounter_ = 0;
  unsigned pendingEtbs_ = 0;  // printed while offline, counted once back
  bool counterArmed_ = false;
  std::uint8_t jobsFinished_ = 0;
  // Portable block answers waiting for the printer to come back online.
  std::vector<std::shared_ptr<Link>> heldAnswers_;

  // The Bluetooth modules.
  ModuleState module_;

  // Barcode reader.
  bool readerAttached_ = false;
  std::deque<EmulatorBytes> scans_;
  BarcodeReaderFault readerFault_ = BarcodeReaderFault::None;
  std::size_t readerStatusRequests_ = 0;
  std::size_t readerDataRequests_ = 0;
  std::size_t readerOpenCommands_ = 0;

  // Faults.
  std::optional<std::size_t> closeAfter_;
  std::chrono::milliseconds replyDelay_{0};
  std::optional<std::size_t> offlineAfter_;
  std::size_t bytesSinceOfflineArmed_ = 0;
  ReplyFault fault_ = ReplyFault::None;
  std::optional<std::size_t> replyCut_;
  std::optional<EmulatorBytes> modelAnswerOverride_;
  EmulatorBytes blockAnswers_{0x26};
  // The negotiated printer.
  struct Announced {
    std::string address;
    std::uint16_t port;
  };
  std::vector<Announced> announced_;
  NegotiationFault negotiationFault_;
  std::optional<std::size_t> spoiledAnswers_;  // left to spoil; nothing: all
  EmulatorBytes replyJunk_;
  std::size_t connectionRequests_ = 0;
  std::vector<platform::TimePoint> negotiationTimes_;
  std::size_t refusedConnections_ = 0;

  // Records.
  std::size_t modelQueries_ = 0;
  std::size_t statusPortRequests_ = 0;
  std::size_t statusRequests_ = 0;
  std::size_t statusConnections_ = 0;
  std::vector<JobRecord> jobs_;
  bool jobEnded_ = false;
  std::size_t printed_ = 0;
  std::size_t received_ = 0;
  int open_ = 0;
};

}  // namespace tools
