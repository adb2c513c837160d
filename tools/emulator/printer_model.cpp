/*
 * Simulates a printer of one of four command classes: bytes fed to a link are scanned for
 * commands, and answers come back through the link's sink. receive applies fault limits and an
 * optional Bluetooth module, then interpret matches a window of recent bytes against the tables of
 * the class. Replies wait in a queue per link and work that depends on printing waits in a
 * time-ordered list; deliver and runDue release them when the clock allows. One mutex guards the
 * shared state: the interpreting, queueing and scheduling helpers expect it held, while deliver
 * and flush take it themselves and must be called without it.
 */
#include "tools/emulator/printer_model.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "tools/emulator/bluetooth_module.h"
#include "tools/emulator/maker_module.h"

namespace tools {

namespace {

// The datagram that asks a LAN printer what it is.
const std::uint8_t kModelQuery[28] = {'V', 'U', 'V', '_', 'O', 'V', 'A', 'D', 'E', 0, 0, 0, 0, 0,
                                      0,   0,   'R', 'Q', '1', '.', '0', '.', '0', 0, 0, 0x1C, 0x64, 0x31};

// Header byte of a Vuva status block of the given length (7 to 15).
std::uint8_t headerFor(unsigned length) {
  // Lengths 7 to 15 map to entries 0 to 8, so a block of 10 bytes starts with 0x25. The clamp
  // keeps the index inside the table for a length outside that range.
  static const std::uint8_t headers[] = {0x0F, 0x21, 0x23, 0x25, 0x27, 0x29, 0x2B, 0x2D, 0x2F};
  return headers[std::clamp(length, 7U, 15U) - 7];
}

// Appends text (a resize and copy: inserting into a vector made from a short
// initializer list trips a false array-bounds warning of the compiler).
void append(EmulatorBytes& to, const std::string& text) {
  // The old size is where the text goes, so it has to be read before the resize changes it.
  const std::size_t at = to.size();
  to.resize(at + text.size());
  if (!text.empty()) std::memcpy(to.data() + at, text.data(), text.size());
}

// --- Commands ----------------------------------------------------------------

}  // namespace

// Declared outside the unnamed namespaces because a PrinterModel method, interpretNegotiated,
// takes it as a parameter. The fixed underlying type also allows it to be declared elsewhere
// without its enumerators.
enum class PrinterCommand : int {
  None,  // no command (yet)
  // Both desktop printer classes.
  RasterEnd,
  CounterClear,
  CounterStart,
  CounterArm,
  CounterRequest,
  // Vuva.
  StatusRequest,
  EtbCounterClear,
  FirmwareRequest,
  DipRequest1,
  DipRequest2,
  Etb,
  RasterBand,
  DotFeed,
  Position,
  ReaderStatusRequest,
  ReaderDataRequest,
  ReaderOpen,
  // ESC/POS.
  AutomaticStatusOn,
  AutomaticStatusOff,
  EscPosFirmwareRequest,
  // Portable.
  PortableStatusRequest,
  Identification,
  BlockBegin,
  BlockEnd,
  // Accessory links only.
  DleEot1,
  DleEot2,
  DleEot4,
  AccessoryPortableStatus,
  // Negotiated.
  CounterQuery,
};

namespace {

using Command = PrinterCommand;

// One table row: the exact bytes that make the command. The sequence must not be empty, since the
// matcher files it under its last byte, and must fit the eight bytes of a link's window.
struct NamedSequence {
  Command command;
  const char* name;
  EmulatorBytes bytes;
};

const std::vector<NamedSequence>& desktopCommands() {
  static const std::vector<NamedSequence> table = {
      {Command::CounterRequest, "print end counter request", {0x1B, 0x1D, 0x03, 0x01, 0x00, 0x00}},
      {Command::CounterStart, "print end counter start", {0x1B, 0x1D, 0x03, 0x02, 0x00, 0x00}},
      {Command::CounterArm, "print end counter arm", {0x1B, 0x1D, 0x03, 0x03, 0x00, 0x00}},
      {Command::CounterClear, "print end counter clear", {0x1B, 0x1D, 0x03, 0x04, 0x00, 0x00}},
      {Command::RasterEnd, "raster end", {0x1B, 0x2A, 0x72, 0x42}},
  };
  return table;
}

// For the commands with operands the table holds only the fixed prefix; interpret then sets up the
// operand count and takeOperands swallows the rest. ETB is a single byte, so a 0x17 that reaches
// the interpreter is a command whatever stands before it.
const std::vector<NamedSequence>& vuvaCommands() {
  static const std::vector<NamedSequence> table = {
      {Command::Etb, "ETB", {0x17}},
      {Command::StatusRequest, "status request", {0x1B, 0x06, 0x01}},
      {Command::EtbCounterClear, "ETB counter clear", {0x1B, 0x1E, 0x45, 0x00}},
      // Commands whose operands never read as commands, whatever they hold:
      // ESC k n1 n2 and 24 rows of n1 + 256 n2 bytes of dots (print data),
      // ESC I n (a feed of n dots) and ESC GS A n1 n2 (a position).
      {Command::RasterBand, "raster band", {0x1B, 0x6B}},
      {Command::DotFeed, "dot feed", {0x1B, 0x49}},
      {Command::Position, "absolute position", {0x1B, 0x1D, 0x41}},
  };
  return table;
}

// The Vuva printers' information requests, which the negotiated printer
// answers too.
const std::vector<NamedSequence>& informationCommands() {
  static const std::vector<NamedSequence> table = {
      {Command::FirmwareRequest, "firmware request", {0x1B, 0x23, 0x2A, 0x0A, 0x00}},
      {Command::DipRequest1, "DIP-switch request, channel 1", {0x1B, 0x23, 0x2C, 0x31, 0x0A, 0x00}},
      {Command::DipRequest2, "DIP-switch request, channel 2", {0x1B, 0x23, 0x2C, 0x32, 0x0A, 0x00}},
      {Command::ReaderStatusRequest, "barcode reader status request", {0x1B, 0x1D, 0x42, 0x31}},
      {Command::ReaderDataRequest, "barcode reader data request", {0x1B, 0x1D, 0x42, 0x32}},
      {Command::ReaderOpen, "barcode reader open", {0x1B, 0x1D, 0x42, 0x33}},
  };
  return table;
}

// Differs from the desktop counter request in its fourth byte only, 0x00 instead of 0x01. The
// query reads the counter, while the request marks the end of a job.
const std::vector<NamedSequence>& negotiatedCommands() {
  static const std::vector<NamedSequence> table = {
      {Command::CounterQuery, "print end counter query", {0x1B, 0x1D, 0x03, 0x00, 0x00, 0x00}},
  };
  return table;
}

const std::vector<NamedSequence>& escPosCommands() {
  static const std::vector<NamedSequence> table = {
      {Command::AutomaticStatusOn, "GS a 255 (automatic status on)", {0x1D, 0x61, 0xFF}},
      {Command::AutomaticStatusOff, "GS a 0 (automatic status off)", {0x1D, 0x61, 0x00}},
      {Command::EscPosFirmwareRequest, "GS I A (firmware request)", {0x1D, 0x49, 0x41}},
  };
  return table;
}

// The bytes 10 04 04 mean a status request here but the roll paper sensor in the ESC/POS accessory
// table. The two never clash because a matcher is built from the tables of one printer class.
const std::vector<NamedSequence>& portableCommands() {
  static const std::vector<NamedSequence> table = {
      {Command::PortableStatusRequest, "status request", {0x10, 0x04, 0x04}},
      {Command::Identification, "identification request", {0x1B, 0x1D}},
      {Command::BlockBegin, "checked block begin", {0x1B, 0x1C, 0x15, 0x05, 0x00, 0x00}},
      {Command::BlockEnd, "checked block end", {0x1B, 0x1C, 0x15, 0x06, 0x00, 0x00}},
  };
  return table;
}

// What only an accessory link answers.
const std::vector<NamedSequence>& accessoryEscPosCommands() {
  static const std::vector<NamedSequence> table = {
      {Command::DleEot1, "DLE EOT 1 (printer status)", {0x10, 0x04, 0x01}},
      {Command::DleEot2, "DLE EOT 2 (offline cause)", {0x10, 0x04, 0x02}},
      {Command::DleEot4, "DLE EOT 4 (roll paper sensor)", {0x10, 0x04, 0x04}},
  };
  return table;
}

const std::vector<NamedSequence>& accessoryPortableCommands() {
  static const std::vector<NamedSequence> table = {
      {Command::AccessoryPortableStatus, "ESC v (status)", {0x1B, 0x76}},
  };
  return table;
}

// Finds the command that the last bytes of a link end, in the tables of one
// printer class. The link keeps its last eight bytes in a window, newest
// lowest; only bytes that end some command are looked at.
class CommandMatcher {
 public:
  // A sequence packed into the low bytes of a 64-bit number. ETB counter clear, 1B 1E 45 00,
  // becomes value 0x1B1E4500 with mask 0xFFFFFFFF, three non-zero bytes and length 4.
  struct Entry {
    Command command;
    std::uint64_t value;
    std::uint64_t mask;
    std::size_t nonZeroBytes;  // what the command took from the print data count
    std::size_t length;
  };

  // Shifts each byte in from the right, the same way a link fills its window, so that value and
  // window compare directly. Entries are grouped by last byte in table order, and for equal last
  // bytes the first match wins.
  explicit CommandMatcher(std::initializer_list<const std::vector<NamedSequence>*> tables) {
    for (const auto* table : tables) {
      for (const auto& s : *table) {
        Entry e{s.command, 0, 0, 0, s.bytes.size()};
        for (std::uint8_t b : s.bytes) {
          e.value = (e.value << 8) | b;
          e.mask = (e.mask << 8) | 0xFF;
          e.nonZeroBytes += b != 0 ? 1 : 0;
        }
        byLastByte_[s.bytes.back()].push_back(e);
        endsCommand_[s.bytes.back()] = true;
      }
    }
  }

  // Lets receive skip over plain data quickly. A true result only means that some command ends in
  // this byte; match still has to compare the bytes before it.
  bool endsCommand(std::uint8_t b) const { return endsCommand_[b]; }

  // The low byte of the window is the newest one and selects the candidates; the mask hides
  // whatever came before the command. The returned pointer stays valid as long as the matcher,
  // which for the static matchers below is the rest of the program.
  const Entry* match(std::uint64_t window) const {
    for (const Entry& e : byLastByte_[window & 0xFF]) {
      if ((window & e.mask) == e.value) return &e;
    }
    return nullptr;
  }

 private:
  std::array<std::vector<Entry>, 256> byLastByte_;
  std::array<bool, 256> endsCommand_{};
};

// Each matcher is built once, on the first call, and shared by all models. Adding a command to a
// table is enough to have it recognised, but interpret or interpretNegotiated must also handle it.
const CommandMatcher& matcherFor(EmulatedPrinter printer) {
  static const CommandMatcher vuva{&desktopCommands(), &vuvaCommands(), &informationCommands()};
  static const CommandMatcher escPos{&desktopCommands(), &escPosCommands()};
  static const CommandMatcher portable{&portableCommands()};
  static const CommandMatcher negotiated{&desktopCommands(), &negotiatedCommands(), &informationCommands()};
  switch (printer) {
    case EmulatedPrinter::Vuva: return vuva;
    case EmulatedPrinter::EscPos: return escPos;
    case EmulatedPrinter::Negotiated: return negotiated;
    case EmulatedPrinter::Portable: break;
  }
  return portable;
}

// An empty matcher serves the classes that have no accessory-only commands: endsCommand is false
// for all bytes, so their accessory links are read with the ordinary tables alone.
const CommandMatcher& accessoryMatcherFor(EmulatedPrinter printer) {
  static const CommandMatcher none{};
  static const CommandMatcher escPos{&accessoryEscPosCommands()};
  static const CommandMatcher portable{&accessoryPortableCommands()};
  switch (printer) {
    case EmulatedPrinter::Vuva:
    case EmulatedPrinter::Negotiated: return none;
    case EmulatedPrinter::EscPos: return escPos;
    case EmulatedPrinter::Portable: break;
  }
  return portable;
}

}  // namespace

// --- Links ---------------------------------------------------------------------

struct PrinterModel::Link {
  // One answer with the earliest time it may reach the sink. Due times never decrease within an
  // outbox, so looking at its front is enough to know whether anything can be sent.
  struct Reply {
    platform::TimePoint due;
    EmulatorBytes bytes;
  };

  LinkId id = 0;
  Channel channel = Channel::Print;
  Sink sink;
  // Cleared by disconnect. The link object can outlive that, held by printLinks_, a timed action
  // or a held answer, so whoever queues or sends a reply checks this flag first.
  bool open = true;
  EmulatorBytes received;    // print links, when recording
  std::uint64_t window = 0;  // the last eight bytes, newest lowest
  std::size_t pending = 0;   // print data not yet counted as printed
  bool automaticStatus = false;  // ESC/POS: GS a has switched it on
  bool answered = false;         // status port: one answer per link
  // Vuva: whether a NUL here stands between commands, and whether the byte
  // before it in this chunk was a probe already answered.
  bool betweenCommands = true;
  bool probeRun = false;
  // Bytes since the last command that were not a probe. The first bytes of
  // a command are among them until its last byte makes it one.
  std::size_t dataSinceCommand = 0;
  // Lets interpret see two commands in direct succession, such as a double ETB or a block end
  // right after its begin.
  Command lastCommand = Command::None;  // with no print data after it yet
  // Vuva: the operand bytes of the last command still to come, the
  // command and the operands read so far (little-endian), and the bytes of
  // dots of a raster band still to come: none of them read as commands.
  int operandBytes = 0;
  // Only a raster band turns its operands into a further byte count; for a feed or a position they
  // are simply consumed.
  Command operandsOf = Command::None;
  std::size_t operands = 0;
  int operandsRead = 0;
  std::size_t rasterDots = 0;
  std::deque<Reply> outbox;      // in the order the printer sent them
  bool draining = false;         // a thread is handing the outbox to the sink
  std::unique_ptr<LinkModule> module;  // Bluetooth links
};

std::string defaultInterfaceName(EmulatedPrinter printer) {
  switch (printer) {
    case EmulatedPrinter::Vuva: return "ZEZI-ZE05/06";
    case EmulatedPrinter::EscPos: return "ESCPOS-LAN";
    case EmulatedPrinter::Negotiated: return "WL-LAN";
    case EmulatedPrinter::Portable: break;
  }
  return "ZA-Z300O";
}

std::string defaultFirmware(EmulatedPrinter printer) {
  switch (printer) {
    case EmulatedPrinter::Vuva: return "RAD143 (RAD_O-001) Ver1.0";
    // An ESC/POS firmware text has no "_": the host takes what follows the
    // last one.
    case EmulatedPrinter::EscPos: return "ESCPOS-LAN Ver1.0";
    case EmulatedPrinter::Negotiated: return "RAD143W (RAD_O-001) Ver1.0";
    case EmulatedPrinter::Portable: break;
  }
  return "ZA-Z300O";
}

// With the default latency of zero a job is done the moment its end command is read, so its answer
// can be queued during the same receive call. The negotiated printer needs its 20 ms to pass on
// the clock first.
std::chrono::milliseconds defaultPrintLatency(EmulatedPrinter printer) {
  return printer == EmulatedPrinter::Negotiated ? std::chrono::milliseconds(20) : std::chrono::milliseconds(0);
}

namespace {

// After this the three optional settings hold a value, and the rest of the model dereferences them
// without checking. A value given by the caller, even an empty text, is kept.
PrinterSettings withDefaults(PrinterSettings s) {
  if (!s.interfaceName) s.interfaceName = defaultInterfaceName(s.printer);
  if (!s.firmware) s.firmware = defaultFirmware(s.printer);
  if (!s.printLatency) s.printLatency = defaultPrintLatency(s.printer);
  return s;
}

}  // namespace

// The DIP switches start from settings_, which has already been moved into and completed; this
// relies on settings_ being declared before them in the class. Without a clock the system clock is
// used.
PrinterModel::PrinterModel(PrinterSettings settings, std::shared_ptr<platform::Clock> clock)
    : settings_(withDefaults(std::move(settings))),
      clock_(clock ? std::move(clock) : std::make_shared<platform::SystemClock>()),
      dipSwitch1_(settings_.dipSwitch1),
      dipSwitch2_(settings_.dipSwitch2) {
  module_.at.address = settings_.moduleAddress;
}

PrinterModel::~PrinterModel() = default;

// Registers the link and queues what the printer says unasked. A Vuva printer greets a print link
// with its status block, but not an accessory link. The greeting is only queued under the lock;
// deliver sends it, so the sink can be called before connect has returned the id.
PrinterModel::LinkId PrinterModel::connect(Channel channel, Sink sink) {
  LinkId id;
  {
    std::lock_guard<std::mutex> g(mutex_);
    auto link = std::make_shared<Link>();
    id = link->id = nextLink_++;
    link->channel = channel;
    link->sink = std::move(sink);
    links_[id] = link;
    ++open_;
    if (channel == Channel::Accessory || (channel == Channel::Print && settings_.moduleOnPrintLinks)) {
      if (settings_.bluetoothModule == EmulatedModule::MakerModule) {
        link->module = std::make_unique<MakerModule>(module_);
      } else {
        link->module = std::make_unique<BluetoothModule>(module_);
      }
    }
    if (channel == Channel::Print) {
      printLinks_.push_back(link);
      if (settings_.printer == EmulatedPrinter::Vuva) reply(*link, statusBlock(false, nullptr));
    } else if (channel == Channel::Accessory) {
      // Accessory links share the list of print links, so they show up in linkBytes, printLinks
      // and waitForPrintLinks as well. disconnect leaves entries in this list, which keeps the
      // records of closed links readable.
      printLinks_.push_back(link);
    } else {
      ++statusConnections_;
      // A status connection is booked on the latest job, even one that has ended, and does not
      // start a new one.
      ++currentJob().statusConnections;
    }
    changed_.notify_all();
  }
  deliver();
  return id;
}

// Returns false when the caller should close the link: the id is unknown, the byte limit was
// reached or the module dropped the link. The bytes up to that point are still interpreted and
// their replies delivered.
bool PrinterModel::receive(LinkId id, const std::uint8_t* bytes, std::size_t size) {
  bool keep = true;
  {
    std::lock_guard<std::mutex> g(mutex_);
    const auto it = links_.find(id);
    if (it == links_.end()) return false;
    // Holds a reference of its own to the link rather than relying on the map entry.
    const std::shared_ptr<Link> link = it->second;
    if (link->channel == Channel::StatusPort) {
      interpretStatusPort(*link, bytes, size);
    } else {
      std::size_t n = size;
      if (closeAfter_) {
        // The limit counts bytes over all print and accessory links since the model was made. With
        // a limit of 100 and 90 already received, a chunk of 15 is cut to 10 and the link is to be
        // closed; a chunk that ends exactly on the limit closes it too.
        const std::size_t room = *closeAfter_ > received_ ? *closeAfter_ - received_ : 0;
        if (n >= room) {
          n = room;
          keep = false;
        }
      }
      // Recorded before the module takes its share, so the record shows what the host sent, not
      // what the printer got.
      if (settings_.recordBytes) link->received.insert(link->received.end(), bytes, bytes + n);
      received_ += n;
      bool goOffline = false;
      if (offlineAfter_) {
        bytesSinceOfflineArmed_ += n;
        if (bytesSinceOfflineArmed_ >= *offlineAfter_) {
          // The trigger fires once. The whole chunk is interpreted after the printer has gone
          // offline, so even commands that stand before the limit within this chunk are answered
          // as by an offline printer.
          offlineAfter_.reset();
          offline_ = true;
          goOffline = true;
        }
      }
      changed_.notify_all();
      if (goOffline) broadcastStatus();

      // The Bluetooth module in front of the printer takes its own bytes
      // (all of them in its command mode).
      ModuleResult taken;
      if (link->module) {
        taken = link->module->receive(bytes, n, clock_->now());
        if (!taken.replies.empty()) moduleReply(*link, std::move(taken.replies));
        if (taken.dropLink) keep = false;
        if (taken.passOn) {
          // From here bytes may point into taken.passOn, so taken has to live until the loop below
          // is finished.
          bytes = taken.passOn->data();
          n = taken.passOn->size();
        }
      }

      // Runs of plain print data only move the window; the few bytes that
      // can end a command go through the interpreter.
      const CommandMatcher& matcher = matcherFor(settings_.printer);
      const CommandMatcher& accessory = accessoryMatcherFor(settings_.printer);
      const bool onAccessory = link->channel == Channel::Accessory;
      auto endsCommand = [&](std::uint8_t b) {
        return matcher.endsCommand(b) || (onAccessory && accessory.endsCommand(b));
      };
      // Runs of status probes are judged per chunk, so a probe in the next chunk gets an answer of
      // its own.
      link->probeRun = false;
      for (std::size_t i = 0; i < n;) {
        // Operands and raster dots come first, before the search for command bytes, because they
        // may hold any value, including 0x17 or 0x1B.
        if (link->operandBytes > 0 || link->rasterDots > 0) {
          i += takeOperands(*link, bytes + i, n - i);
          continue;
        }
        std::size_t j = i;
        while (j < n && !endsCommand(bytes[j])) ++j;
        if (j > i) {
          link->pending += j - i;
          // Only the last eight bytes of a run can still matter to a match, so a long run costs at
          // most eight shifts of the window.
          for (std::size_t k = j - i > 8 ? j - 8 : i; k < j; ++k) link->window = (link->window << 8) | bytes[k];
          takePrintData(*link, j - i);
        }
        if (j < n) interpret(*link, bytes[j++]);
        i = j;
      }
    }
  }
  deliver();
  return keep;
}

// Books the unfinished data before the link goes. jobActivity comes first: if the previous job has
// ended, the data belongs to a new one, and counting it earlier would add it to the old record.
// Replies still in the outbox are dropped.
void PrinterModel::disconnect(LinkId id) {
  {
    std::lock_guard<std::mutex> g(mutex_);
    const auto it = links_.find(id);
    if (it == links_.end()) return;
    Link& link = *it->second;
    // What was sent but not finished counts as printed all the same.
    if (link.dataSinceCommand > 0) jobActivity();
    printed_ += link.pending;
    if (link.pending > 0) currentJob().printedBytes += link.pending;
    link.pending = 0;
    link.open = false;
    link.outbox.clear();
    links_.erase(it);
    --open_;
    changed_.notify_all();
  }
  deliver();
}

// Only an exact copy of the query is counted and answered; a datagram of another length or content
// gets no answer at all. The caller sends the returned bytes itself, since no link is involved.
std::optional<EmulatorBytes> PrinterModel::answerDatagram(const std::uint8_t* datagram, std::size_t size) {
  if (datagram == nullptr || size != sizeof kModelQuery || std::memcmp(datagram, kModelQuery, size) != 0) {
    return std::nullopt;
  }
  std::lock_guard<std::mutex> g(mutex_);
  ++modelQueries_;
  return modelAnswer();
}

// --- The interpreter -------------------------------------------------------------

void PrinterModel::answerVuvaPrintEndCounter(Link& link) {
  // The timed action holds the link by shared pointer, as it may run after disconnect has taken
  // the link out of the map. reply then discards the answer.
  const std::shared_ptr<Link> self = links_.at(link.id);
  at(finishPrinting(link), [this, self] {
    EmulatorBytes r{0x1B, 0x1D, 0x03, 0x01, 0x00, 0x00, 0x01, 0x00};
    if (fault_ == ReplyFault::Malformed) r[6] = 0x00;
    reply(*self, std::move(r));
  });
}

// Handles one byte that may end a command. Accessory commands are tried first, then the tables of
// the class; a NUL between Vuva commands is a status probe, and what remains is print data. A
// recognised command first settles which job it belongs to and then acts.
void PrinterModel::interpret(Link& link, std::uint8_t b) {
  link.window = (link.window << 8) | b;
  // NUL bytes that come through here are not counted as print data, which is why a command gives
  // back only its non-zero bytes.
  if (b != 0x00) ++link.pending;
  if (link.channel == Channel::Accessory && interpretAccessory(link)) return;
  const bool vuva = settings_.printer == EmulatedPrinter::Vuva;
  const CommandMatcher::Entry* command = matcherFor(settings_.printer).match(link.window);
  if (command == nullptr) {
    if (b == 0x00 && vuva && link.betweenCommands) {
      // The status probe; a run of them in one chunk gets one answer.
      countStatusRequest();
      // Three NULs in one chunk raise the request count by three but bring a single status block.
      if (!link.probeRun) reply(link, statusBlock(false, nullptr));
      link.probeRun = true;
      return;
    }
    takePrintData(link, 1);
    return;
  }
  // A recognised command is not print data: take its bytes back out.
  link.pending -= std::min(link.pending, command->nonZeroBytes);
  const bool escPos = settings_.printer == EmulatedPrinter::EscPos;
  const std::shared_ptr<Link> self = links_.at(link.id);
  // The earlier bytes of this command were counted as data before its last byte made it one. For a
  // command of 6 bytes a count of 5 is therefore just the command itself, and 6 or more means that
  // real data came before it.
  const bool dataBefore = link.dataSinceCommand > command->length - 1;
  if (dataBefore) jobActivity();
  // Data in between breaks a succession, so ETB, data, ETB is not a double ETB.
  const Command previous = dataBefore ? Command::None : link.lastCommand;
  link.dataSinceCommand = 0;
  link.betweenCommands = true;
  link.probeRun = false;
  link.lastCommand = command->command;
  const bool statusRequest = command->command == Command::StatusRequest ||
                             command->command == Command::AutomaticStatusOn ||
                             command->command == Command::PortableStatusRequest ||
                             command->command == Command::CounterQuery;
  // The negotiated end clears the counter right after its request at end:
  // that clear still belongs to the job it ends.
  const bool endsClear = settings_.printer == EmulatedPrinter::Negotiated &&
                         command->command == Command::CounterClear && previous == Command::CounterRequest;
  // Status requests are booked on the latest job and never open one. Any other command counts as
  // activity and starts a new record if the last job has ended, except the clear that closes a
  // negotiated job.
  if (statusRequest) {
    countStatusRequest();
  } else if (!endsClear) {
    jobActivity();
  }
  if (settings_.printer == EmulatedPrinter::Negotiated) return interpretNegotiated(self, command->command);

  switch (command->command) {
    case Command::RasterBand:
    case Command::Position:
    case Command::DotFeed:
      // A feed has one operand byte and the other two commands have two. The operands may arrive
      // in a later chunk, as the count is kept in the link.
      link.operandBytes = command->command == Command::DotFeed ? 1 : 2;
      link.operandsOf = command->command;
      link.operands = 0;
      link.operandsRead = 0;
      break;
    case Command::None:
    case Command::RasterEnd:
    case Command::CounterStart:
    case Command::BlockBegin:
    case Command::CounterQuery:
      break;
    case Command::CounterClear:
      if (escPos) jobsFinished_ = 0;
      break;
    case Command::CounterArm:
      if (escPos) counterArmed_ = true;
      break;
    case Command::CounterRequest:
      if (!escPos) {
        // With this setting off the request is ignored: it gets no answer and does not end the
        // job. Vuva answers a fixed count of one and leaves jobsFinished_ alone.
        if (settings_.vuvaPrintEndCounter) {
          jobEnded_ = true;
          answerVuvaPrintEndCounter(link);
        }
        break;
      }
      jobEnded_ = true;
      // The counter moves when the job is printed, not when the request is read. After clear, arm
      // and request the answer carries 1; a second request without a new arm repeats it. If the
      // printer is offline at that moment, the old count is sent and the arm is kept.
      at(finishPrinting(link), [this, self] {
        if (counterArmed_ && !offlineNow()) {
          ++jobsFinished_;
          counterArmed_ = false;
        }
        EmulatorBytes r{0x1B, 0x1D, 0x03, 0x01, 0x00, 0x00, jobsFinished_, 0x00};
        if (fault_ == ReplyFault::Malformed) r[6] = 0x00;
        reply(*self, std::move(r));
      });
      break;

    case Command::Etb:
      // Two ETBs without data between them end the job; the next command or data that counts as
      // activity opens a new record.
      if (previous == Command::Etb) jobEnded_ = true;
      if (!settings_.countEtb) break;
      at(finishPrinting(link), [this] {
        // An ETB reached while offline is only remembered, and setOffline adds it when the printer
        // is back online.
        if (offlineNow()) {
          ++pendingEtbs_;
          return;
        }
        // The counter has five bits, so 31 is followed by 0. The new value goes to the host
        // unasked, on the open print links.
        etbCounter_ = static_cast<std::uint8_t>((etbCounter_ + 1) & 31);
        broadcastStatus();
      });
      break;
    case Command::StatusRequest:
      reply(link, statusBlock(false, nullptr));
      break;
    case Command::EtbCounterClear:
      etbCounter_ = 0;
      pendingEtbs_ = 0;
      broadcastStatus();
      break;
    case Command::FirmwareRequest: {
      EmulatorBytes data{0x1B, 0x23, 0x2A, 0x2C};
      append(data, *settings_.firmware);
      data.push_back(0x0A);
      data.push_back(0x00);
      // An accessory link gets the bare answer, while a print link gets it packed behind a status
      // block.
      reply(link, link.channel == Channel::Accessory ? data : statusBlock(false, &data));
      break;
    }
    case Command::DipRequest1:
    case Command::DipRequest2: {
      const bool one = command->command == Command::DipRequest1;
      const EmulatorBytes data{0x1B, 0x23, 0x2C, static_cast<std::uint8_t>(one ? 0x31 : 0x32),
                               one ? dipSwitch1_ : dipSwitch2_, 0x0A, 0x00};
      reply(link, link.channel == Channel::Accessory ? data : statusBlock(false, &data));
      break;
    }
    case Command::ReaderStatusRequest:
    case Command::ReaderDataRequest:
    case Command::ReaderOpen:
      answerBarcodeReader(self, b);
      break;

    case Command::AutomaticStatusOn:
      // The printer sends its 4-byte status on this link at once and on
      // every change.
      link.automaticStatus = true;
      reply(link, automaticStatus());
      break;
    case Command::AutomaticStatusOff:
      link.automaticStatus = false;
      break;
    case Command::EscPosFirmwareRequest: {
      EmulatorBytes r{0x5F};
      append(r, *settings_.firmware);
      // Leaving out the closing zero is what a malformed answer means here.
      if (fault_ != ReplyFault::Malformed) r.push_back(0x00);
      reply(link, std::move(r));
      break;
    }

    case Command::PortableStatusRequest:
      reply(link, EmulatorBytes{portableStatus()});
      break;
    case Command::Identification: {
      EmulatorBytes answer;
      if (settings_.identification) {
        answer = *settings_.identification;
      } else {
        // Without an identification of its own the printer sends its firmware text, ended by a
        // line feed and a zero.
        append(answer, *settings_.firmware);
        answer.push_back(0x0A);
        answer.push_back(0x00);
      }
      reply(link, std::move(answer));
      break;
    }
    case Command::DleEot1:
    case Command::DleEot2:
    case Command::DleEot4:
    case Command::AccessoryPortableStatus:
      break;  // only on accessory links (interpretAccessory)
    case Command::BlockEnd:
      // Right after its begin, this is the block reset of a begin.
      if (previous != Command::BlockBegin) jobEnded_ = true;
      // Answered once the job is printed and the printer is online.
      at(finishPrinting(link), [this, self] {
        if (offlineNow()) {
          heldAnswers_.push_back(self);
          return;
        }
        reply(*self, blockAnswers_);
      });
      break;
  }
}

bool PrinterModel::isAccessoryLink(const Link& link) { return link.channel == Channel::Accessory; }

// --- Accessory links ---------------------------------------------------------

bool PrinterModel::interpretAccessory(Link& link) {
  const CommandMatcher::Entry* command = accessoryMatcherFor(settings_.printer).match(link.window);
  if (command == nullptr) return false;
  // A status request like the printer's others: not print data.
  link.pending -= std::min(link.pending, command->nonZeroBytes);
  link.dataSinceCommand = 0;
  link.betweenCommands = true;
  link.probeRun = false;
  link.lastCommand = command->command;
  countStatusRequest();
  std::uint8_t answer = 0x12;  // the fixed bits of every DLE EOT answer
  switch (command->command) {
    case Command::DleEot1:
      // Online and with the compulsion switch off the answer is 0x12 | 0x04 = 0x16; switching the
      // printer offline adds 0x08 and gives 0x1E. The compulsion bit is inverted: it is set while
      // the switch is off.
      answer |= static_cast<std::uint8_t>((offlineNow() ? 0x08 : 0) | (compulsion_ ? 0x00 : 0x04));
      break;
    case Command::DleEot2:
      // Cover open and paper out together give 0x12 | 0x04 | 0x20 = 0x36.
      answer |= static_cast<std::uint8_t>((coverOpen_ ? 0x04 : 0) | (paperEmpty_ ? 0x20 : 0));
      break;
    case Command::DleEot4:
      answer |= static_cast<std::uint8_t>(paperEmpty_ ? 0x60 : 0);
      break;
    case Command::AccessoryPortableStatus:
      answer = accessoryPortableStatus();
      break;
    default:
      return false;
  }
  reply(link, EmulatorBytes{answer});
  return true;
}

std::uint8_t PrinterModel::accessoryPortableStatus() const {
  // The base 0x30 makes the answer an ASCII digit: '0' when all is well, '1' without paper, '2'
  // with the cover open and '3' for both.
  return static_cast<std::uint8_t>(0x30 | (paperEmpty_ ? 0x01 : 0) | (coverOpen_ ? 0x02 : 0));
}

bool PrinterModel::inModuleCommandMode() const {
  std::lock_guard<std::mutex> g(mutex_);
  for (const auto& link : printLinks_) {
    if (link->open && link->module && link->module->inCommandMode()) return true;
  }
  return false;
}

// Consumes operand bytes, then raster dots, and returns how many bytes it used; what is left goes
// back to the loop in receive. Both counts live in the link, so a band may be spread over many
// chunks.
std::size_t PrinterModel::takeOperands(Link& link, const std::uint8_t* bytes, std::size_t size) {
  std::size_t used = 0;
  for (; link.operandBytes > 0 && used < size; ++used) {
    const std::uint8_t b = bytes[used];
    link.window = (link.window << 8) | b;
    link.betweenCommands = false;
    // The first operand is the low byte. 48 00 gives 0x0048 = 72 bytes per row, and with 24 rows
    // the next 1728 bytes are dots. A width of zero leaves no dots, and the next byte is read as
    // usual.
    link.operands |= static_cast<std::size_t>(b) << 8 * link.operandsRead++;
    if (--link.operandBytes == 0 && link.operandsOf == Command::RasterBand) link.rasterDots = link.operands * 24;
  }
  const std::size_t dots = std::min(link.rasterDots, size - used);
  if (dots == 0) return used;
  for (std::size_t k = dots > 8 ? dots - 8 : 0; k < dots; ++k) link.window = (link.window << 8) | bytes[used + k];
  // Dots count as printed whatever their value, zeros included, unlike NULs that pass through
  // interpret.
  link.pending += dots;
  link.rasterDots -= dots;
  takePrintData(link, dots);
  return used + dots;
}

// Data after a command also means that a following NUL is no longer a status probe but part of
// that data.
void PrinterModel::takePrintData(Link& link, std::size_t bytes) {
  link.betweenCommands = false;
  link.probeRun = false;
  link.dataSinceCommand += bytes;
}

void PrinterModel::countStatusRequest() {
  ++statusRequests_;
  ++currentJob().statusRequests;
}

// Creates the first record on demand, so a status request before any printing has a job to be
// counted on.
JobRecord& PrinterModel::currentJob() {
  if (jobs_.empty()) jobs_.emplace_back();
  return jobs_.back();
}

// The end of a job is only marked by jobEnded_; the new record is made here, when something
// happens after it. A job that ends with nothing following thus leaves no empty record behind.
void PrinterModel::jobActivity() {
  if (jobs_.empty() || jobEnded_) jobs_.emplace_back();
  jobEnded_ = false;
}

// The first byte of the first non-empty chunk decides, and later chunks on the link are ignored.
// 0x32 is answered by a Vuva printer only, 0x33 by all classes; other requests are counted but
// stay unanswered.
void PrinterModel::interpretStatusPort(Link& link, const std::uint8_t* bytes, std::size_t size) {
  if (link.answered || size == 0) return;
  link.answered = true;
  ++statusPortRequests_;
  countStatusRequest();
  if (bytes[0] == 0x32 && settings_.printer == EmulatedPrinter::Vuva) {
    reply(link, statusBlock(true, nullptr));
  } else if (bytes[0] == 0x33) {
    reply(link, escPosStatus());
  }
}

// Books the pending data as printed and returns when it is done. With a latency of 20 ms, two jobs
// that end at the same moment are done after 20 and 40 ms, because the second starts from
// printedUntil_.
platform::TimePoint PrinterModel::finishPrinting(Link& link) {
  // The printer prints one job after the other: this one is done the print
  // latency after the work before it, or with it when nothing is pending.
  platform::TimePoint done = std::max(clock_->now(), printedUntil_);
  if (link.pending > 0) {
    printed_ += link.pending;
    currentJob().printedBytes += link.pending;
    link.pending = 0;
    done += *settings_.printLatency;
  }
  printedUntil_ = done;
  return done;
}

void PrinterModel::at(platform::TimePoint due, std::function<void()> action) {
  // An action may run at once only if none is waiting. Otherwise it is queued even when already
  // due, so that it cannot overtake an earlier one. Actions run with the mutex held, so they must
  // not lock it or call deliver.
  if (timed_.empty() && due <= clock_->now()) {
    action();
    return;
  }
  // The order number breaks ties: actions with the same due time run in the order they were
  // scheduled.
  const Timed t{due, nextOrder_++, std::move(action)};
  const auto it = std::upper_bound(timed_.begin(), timed_.end(), t, [](const Timed& a, const Timed& b) {
    return a.due < b.due || (a.due == b.due && a.order < b.order);
  });
  timed_.insert(it, t);
  scheduled_ = true;
}

// Queues an answer after applying the reply faults, and sends nothing itself. Short halves it, so
// 8 bytes become 4, and the cut then limits what is left; a cut of zero suppresses the reply
// altogether.
void PrinterModel::reply(Link& link, EmulatorBytes bytes) {
  if (fault_ == ReplyFault::Short && bytes.size() > 1) bytes.resize(bytes.size() / 2);
  if (replyCut_ && bytes.size() > *replyCut_) bytes.resize(*replyCut_);
  if (bytes.empty()) return;
  const platform::TimePoint now = clock_->now();
  platform::TimePoint due = now + replyDelay_;
  // Never before what the printer sent earlier on this link.
  if (!link.outbox.empty()) due = std::max(due, link.outbox.back().due);
  // A reply for later needs a timer, so this asks deliver to call the wake-up function.
  if (due > now) scheduled_ = true;
  if (link.open) link.outbox.push_back({due, std::move(bytes)});
}

// Skips the reply faults and the reply delay, but still queues behind earlier replies of the link.
void PrinterModel::replyRaw(Link& link, EmulatorBytes bytes) {
  platform::TimePoint due = clock_->now();
  if (!link.outbox.empty()) due = std::max(due, link.outbox.back().due);
  if (link.open) link.outbox.push_back({due, std::move(bytes)});
}

void PrinterModel::moduleReply(Link& link, EmulatorBytes bytes) {
  const ModuleBehaviour& b = module_.behaviour;
  platform::TimePoint due = clock_->now();
  switch (b.answer) {
    case ModuleAnswer::Never: return;
    case ModuleAnswer::Garbled:
      // Flipping this bit keeps the length and changes the case of ASCII letters: 'O' (0x4F)
      // becomes 'o' (0x6F).
      for (std::uint8_t& c : bytes) c ^= 0x20;
      break;
    case ModuleAnswer::Late:
      due += b.lateBy;
      scheduled_ = true;
      break;
    case ModuleAnswer::OnTime: break;
  }
  if (!link.outbox.empty()) due = std::max(due, link.outbox.back().due);
  if (link.open) link.outbox.push_back({due, std::move(bytes)});
}

ModuleState PrinterModel::moduleState() const {
  std::lock_guard<std::mutex> g(mutex_);
  return module_;
}

void PrinterModel::changeModule(const std::function<void(ModuleState&)>& edit) {
  std::lock_guard<std::mutex> g(mutex_);
  edit(module_);
}

std::vector<EmulatorBytes> PrinterModel::moduleCommands() const {
  std::lock_guard<std::mutex> g(mutex_);
  return module_.record;
}

// Sends the status unasked to the open links that expect it: for the negotiated class all of them,
// for Vuva the print links, for ESC/POS those that switched automatic status on. A portable
// printer sends none.
void PrinterModel::broadcastStatus() {
  if (settings_.printer == EmulatedPrinter::Negotiated) {
    for (const auto& link : printLinks_) {
      if (link->open) replyNegotiated(*link, negotiatedStatusBlock());
    }
    return;
  }
  const bool vuva = settings_.printer == EmulatedPrinter::Vuva;
  if (!vuva && settings_.printer != EmulatedPrinter::EscPos) return;
  for (const auto& link : printLinks_) {
    if (!link->open || !(vuva || link->automaticStatus)) continue;
    // A Vuva printer sends its status on an accessory link only when asked.
    if (vuva && link->channel == Channel::Accessory) continue;
    reply(*link, vuva ? statusBlock(false, nullptr) : automaticStatus());
  }
}

// Does nothing while any cause still keeps the printer offline. The answers are those set at this
// moment, not at the time of the block end, and links closed meanwhile are skipped by reply.
void PrinterModel::releaseHeldAnswers() {
  if (offlineNow() || heldAnswers_.empty()) return;
  for (const auto& link : heldAnswers_) reply(*link, blockAnswers_);
  heldAnswers_.clear();
}

// --- The negotiated printer's print link ------------------------------------------
// (Its UDP side is in negotiated_printer.cpp.)

void PrinterModel::interpretNegotiated(const std::shared_ptr<Link>& self, Command command) {
  switch (command) {
    case Command::CounterQuery:
      replyNegotiated(*self, {0x1B, 0x1D, 0x03, 0x00, 0x00, 0x00, jobsFinished_, 0x00});
      break;
    case Command::CounterClear:
    case Command::CounterStart:
      // The clear at the end of a job may come before the job is counted. The timed action below
      // then raises the counter from 0 to 1, and the host sees it with its next query.
      jobsFinished_ = 0;
      break;
    case Command::CounterArm:
      counterArmed_ = true;
      break;
    case Command::CounterRequest: {
      // The end of a job: counted once everything before it has printed,
      // and never sooner than a job takes.
      jobEnded_ = true;
      // With nothing pending finishPrinting may return the present moment, and the maximum moves
      // that to one print latency from now. printedUntil_ is set again so that the next job queues
      // behind the later time.
      const platform::TimePoint due = std::max(finishPrinting(*self), clock_->now() + *settings_.printLatency);
      printedUntil_ = due;
      at(due, [this] {
        if (counterArmed_ && !offlineNow()) {
          ++jobsFinished_;
          counterArmed_ = false;
        }
      });
      break;
    }
    case Command::FirmwareRequest: {
      EmulatorBytes r{0x1B, 0x23, 0x2A, 0x2C};
      append(r, *settings_.firmware);
      r.push_back(0x0A);
      r.push_back(0x00);
      replyNegotiated(*self, r);
      break;
    }
    case Command::DipRequest1:
    case Command::DipRequest2: {
      const bool one = command == Command::DipRequest1;
      replyNegotiated(*self, {0x1B, 0x23, 0x2C, static_cast<std::uint8_t>(one ? 0x31 : 0x32),
                              one ? settings_.dipSwitch1 : settings_.dipSwitch2, 0x0A, 0x00});
      break;
    }
    default:
      // Raster end and the rest: nothing to answer.
      break;
  }
}

// --- Delivery --------------------------------------------------------------------

void PrinterModel::deliver() {
  std::vector<std::shared_ptr<Link>> due;
  std::function<void()> wakeUp;
  {
    std::lock_guard<std::mutex> g(mutex_);
    const platform::TimePoint now = clock_->now();
    for (const auto& [id, link] : links_) {
      if (!link->outbox.empty() && link->outbox.front().due <= now) due.push_back(link);
    }
    if (scheduled_) {
      // Clearing the flag here gives one wake-up for however many things were scheduled. The
      // function is copied and called without the lock, so it can ask nextDue for the new time.
      scheduled_ = false;
      wakeUp = wakeUp_;
    }
  }
  for (const auto& link : due) flush(link);
  if (wakeUp) wakeUp();
}

// Hands over the due replies of one link, one at a time and in order. The mutex is released around
// the sink, so a slow sink does not hold up the rest of the model; draining keeps a second thread
// from sending on the same link meanwhile.
void PrinterModel::flush(const std::shared_ptr<Link>& link) {
  std::unique_lock<std::mutex> l(mutex_);
  for (;;) {
    // Checked again on each round, as the link may have been closed while the lock was released.
    if (!link->open) return;
    if (link->draining) {
      // Another thread is handing over this link's replies; the ones due
      // now are out once it is done.
      changed_.wait(l);
      continue;
    }
    if (link->outbox.empty() || link->outbox.front().due > clock_->now()) return;
    const EmulatorBytes bytes = std::move(link->outbox.front().bytes);
    link->outbox.pop_front();
    link->draining = true;
    l.unlock();
    link->sink(bytes);
    l.lock();
    link->draining = false;
    changed_.notify_all();
  }
}

// --- Time ------------------------------------------------------------------------

std::optional<platform::TimePoint> PrinterModel::nextDue() const {
  std::lock_guard<std::mutex> g(mutex_);
  std::optional<platform::TimePoint> next;
  if (!timed_.empty()) next = timed_.front().due;
  for (const auto& [id, link] : links_) {
    if (!link->outbox.empty() && (!next || link->outbox.front().due < *next)) next = link->outbox.front().due;
  }
  return next;
}

void PrinterModel::runDue() {
  {
    std::lock_guard<std::mutex> g(mutex_);
    const platform::TimePoint now = clock_->now();
    while (!timed_.empty() && timed_.front().due <= now) {
      // The action is moved out and its entry erased before the call, so the list is consistent if
      // the action schedules something. Replies it queues are sent by the deliver below, after the
      // lock is gone.
      const std::function<void()> action = std::move(timed_.front().action);
      timed_.erase(timed_.begin());
      action();
    }
  }
  deliver();
}

void PrinterModel::onScheduleChange(std::function<void()> wakeUp) {
  std::lock_guard<std::mutex> g(mutex_);
  wakeUp_ = std::move(wakeUp);
}

// --- State -----------------------------------------------------------------------

template <typename Change>
void PrinterModel::change(Change apply) {
  {
    std::lock_guard<std::mutex> g(mutex_);
    apply();
    broadcastStatus();
    releaseHeldAnswers();
  }
  deliver();
}

// An open cover or missing paper takes the printer offline just as the explicit switch does.
bool PrinterModel::offlineNow() const { return offline_ || coverOpen_ || paperEmpty_; }

void PrinterModel::setOffline(bool on) {
  change([&] {
    offline_ = on;
    // The switch alone does not bring the printer online while the cover is open or the paper is
    // out, so the waiting ETBs stay pending then. Otherwise a counter of 30 with 3 pending becomes
    // 33 & 31 = 1.
    if (!offlineNow()) {
      etbCounter_ = static_cast<std::uint8_t>((etbCounter_ + pendingEtbs_) & 31);
      pendingEtbs_ = 0;
    }
  });
}

void PrinterModel::setCoverOpen(bool on) {
  change([&] { coverOpen_ = on; });
}

void PrinterModel::setPaperEmpty(bool on) {
  change([&] { paperEmpty_ = on; });
}

void PrinterModel::setCompulsionSwitch(bool on) {
  change([&] { compulsion_ = on; });
}

void PrinterModel::setPaperNearEmpty(bool on) {
  change([&] { paperNearEmpty_ = on; });
}

void PrinterModel::setEtbCounter(std::uint8_t value) {
  change([&] { etbCounter_ = value & 31; });
}

void PrinterModel::setDipSwitches(std::uint8_t channel1, std::uint8_t channel2) {
  std::lock_guard<std::mutex> g(mutex_);
  dipSwitch1_ = channel1;
  dipSwitch2_ = channel2;
}

std::uint8_t PrinterModel::etbCounter() const {
  std::lock_guard<std::mutex> g(mutex_);
  return etbCounter_;
}

// --- Faults ----------------------------------------------------------------------

void PrinterModel::setCloseAfterBytes(std::optional<std::size_t> bytes) {
  std::lock_guard<std::mutex> g(mutex_);
  // Compared with the total received so far, so a limit at or below that total closes the link
  // with the next chunk.
  closeAfter_ = bytes;
}

void PrinterModel::setReplyDelay(std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> g(mutex_);
  // Applies to replies queued from now on; those already in an outbox keep their time, and later
  // ones still wait behind them.
  replyDelay_ = delay;
}

void PrinterModel::setOfflineAfterBytes(std::optional<std::size_t> bytes) {
  std::lock_guard<std::mutex> g(mutex_);
  offlineAfter_ = bytes;
  // Counting starts anew here, unlike the close limit, which looks at the total.
  bytesSinceOfflineArmed_ = 0;
}

void PrinterModel::setReplyFault(ReplyFault fault) {
  std::lock_guard<std::mutex> g(mutex_);
  fault_ = fault;
}

void PrinterModel::setReplyCut(std::optional<std::size_t> bytes) {
  std::lock_guard<std::mutex> g(mutex_);
  replyCut_ = bytes;
}

void PrinterModel::setModelQueryAnswer(std::optional<EmulatorBytes> datagram) {
  std::lock_guard<std::mutex> g(mutex_);
  // An answer given here replaces the built one completely; an empty optional restores it.
  modelAnswerOverride_ = std::move(datagram);
}

void PrinterModel::setBlockAnswers(EmulatorBytes answers) {
  std::lock_guard<std::mutex> g(mutex_);
  blockAnswers_ = std::move(answers);
}

void PrinterModel::sendRaw(const EmulatorBytes& bytes) {
  {
    std::lock_guard<std::mutex> g(mutex_);
    for (const auto& link : printLinks_) {
      // Goes to accessory links too, as they are in the same list.
      if (link->open) replyRaw(*link, bytes);
    }
  }
  deliver();
}

// --- Records ---------------------------------------------------------------------

std::vector<EmulatorBytes> PrinterModel::linkBytes() const {
  std::lock_guard<std::mutex> g(mutex_);
  std::vector<EmulatorBytes> out;
  // One entry per print or accessory link, in the order they connected and including closed ones.
  // The entries are empty when recording is off.
  for (const auto& link : printLinks_) out.push_back(link->received);
  return out;
}

std::size_t PrinterModel::printLinks() const {
  std::lock_guard<std::mutex> g(mutex_);
  return printLinks_.size();
}

int PrinterModel::openLinks() const {
  std::lock_guard<std::mutex> g(mutex_);
  return open_;
}

std::size_t PrinterModel::modelQueries() const {
  std::lock_guard<std::mutex> g(mutex_);
  return modelQueries_;
}

std::size_t PrinterModel::statusPortRequests() const {
  std::lock_guard<std::mutex> g(mutex_);
  return statusPortRequests_;
}

std::size_t PrinterModel::statusRequests() const {
  std::lock_guard<std::mutex> g(mutex_);
  return statusRequests_;
}

std::size_t PrinterModel::statusConnections() const {
  std::lock_guard<std::mutex> g(mutex_);
  return statusConnections_;
}

std::vector<JobRecord> PrinterModel::jobs() const {
  std::lock_guard<std::mutex> g(mutex_);
  return jobs_;
}

std::size_t PrinterModel::printedBytes() const {
  std::lock_guard<std::mutex> g(mutex_);
  // Data of a job still under way is missing here until a command finishes it or the link closes.
  return printed_;
}

std::size_t PrinterModel::receivedBytes() const {
  std::lock_guard<std::mutex> g(mutex_);
  return received_;
}

bool PrinterModel::waitUntilIdle(std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> l(mutex_);
  // Also true at once when no link has ever been opened. Status port links count as open links
  // too.
  return changed_.wait_for(l, limit, [&] { return open_ == 0; });
}

bool PrinterModel::waitForBytes(std::size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> l(mutex_);
  // receive counts bytes and interprets them under one lock, so once this returns true those bytes
  // have been interpreted; their replies may still be on the way.
  return changed_.wait_for(l, limit, [&] { return received_ >= n; });
}

bool PrinterModel::waitForPrintLinks(std::size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> l(mutex_);
  return changed_.wait_for(l, limit, [&] { return printLinks_.size() >= n; });
}

// --- Replies ---------------------------------------------------------------------

EmulatorBytes PrinterModel::statusBlock(bool forStatusPort, const EmulatorBytes* data) const {
  // The block starts as zeros, and only the bytes set below carry state. Seven bytes is the
  // minimum, which makes indexes 0 to 6 valid without further checks.
  const unsigned length = std::clamp(settings_.statusLength, 7U, 15U);
  EmulatorBytes block(length, 0);
  block[0] = fault_ == ReplyFault::Malformed ? 0x11 : headerFor(length);
  const bool extension = data != nullptr || (fault_ == ReplyFault::Oversized && !forStatusPort);
  block[1] = static_cast<std::uint8_t>(0x06 | ((extension || forStatusPort) ? 0x80 : 0x00));
  if (forStatusPort && fault_ == ReplyFault::Malformed) block[1] = 0x06;
  // An open cover gives 0x20 | 0x08 = 0x28, because it also takes the printer offline.
  block[2] = static_cast<std::uint8_t>((coverOpen_ ? 0x20 : 0) | (offlineNow() ? 0x08 : 0) | (compulsion_ ? 0x04 : 0));
  block[5] = static_cast<std::uint8_t>((paperEmpty_ ? 0x08 : 0) | (paperNearEmpty_ ? 0x04 : 0));
  if (length >= 9) {
    // The five counter bits are split: the low three go to bits 1 to 3, the high two to bits 5 and
    // 6. A counter of 13 (01101) gives 0x0A | 0x20 = 0x2A. Shorter blocks carry no counter.
    block[7] = static_cast<std::uint8_t>(((etbCounter_ & 0x07) << 1) | (((etbCounter_ >> 3) & 0x03) << 5));
  }
  // The status port gets the bare block, without any extension. Its oversized form is padded with
  // zeros to 300 bytes.
  if (forStatusPort) {
    if (fault_ == ReplyFault::Oversized) block.resize(300, 0x00);
    return block;
  }
  if (!extension) return block;

  EmulatorBytes payload;
  if (data) {
    // The data is preceded by two or four zeros, the bytes 3A 42 and its own length, high byte
    // first. A DIP-switch answer of 7 bytes with two zeros in front makes a payload of 2 + 2 + 2 +
    // 7 = 13 bytes.
    const std::size_t lead = settings_.dataAtOffset4 ? 4 : 2;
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
  // The length of the payload follows the status bytes, again high byte first: 00 0D for the 13
  // bytes above. Oversized with data falsifies only the inner length; without data this one
  // announces 65535 bytes and none follow.
  block.push_back(static_cast<std::uint8_t>(announcedPayload >> 8));
  block.push_back(static_cast<std::uint8_t>(announcedPayload));
  block.insert(block.end(), payload.begin(), payload.end());
  return block;
}

EmulatorBytes PrinterModel::escPosStatus() const {
  EmulatorBytes s(fault_ == ReplyFault::Oversized ? 64 : 4, 0);
  // Online with the cover shut and the compulsion switch off this is 0x14; an open cover makes it
  // 0x3C. The compulsion bit is the inverse of the one in the Vuva block.
  s[0] = static_cast<std::uint8_t>(0x10 | (coverOpen_ ? 0x20 : 0) | (offlineNow() ? 0x08 : 0) |
                                   (compulsion_ ? 0x00 : 0x04));
  s[2] = paperEmpty_ ? 0x0C : 0x00;
  return s;
}

EmulatorBytes PrinterModel::automaticStatus() const {
  EmulatorBytes s = escPosStatus();
  // Keeps the automatic status at four bytes even when the oversized fault makes escPosStatus
  // return 64.
  s.resize(4);
  return s;
}

std::uint8_t PrinterModel::portableStatus() const {
  // Bit 0x04 reports only the explicit offline switch: an open cover gives 0x02 alone, not 0x06.
  return static_cast<std::uint8_t>((paperEmpty_ ? 0x01 : 0) | (coverOpen_ ? 0x02 : 0) | (offline_ ? 0x04 : 0));
}

EmulatorBytes PrinterModel::modelAnswer() const {
  if (modelAnswerOverride_) return *modelAnswerOverride_;
  const std::string& model = settings_.modelText;
  // At least 256 bytes, and more when the model text needs it: 60 characters from offset 204 plus
  // a closing zero make 265. The zero fill ends the texts copied in below.
  EmulatorBytes d(std::max<std::size_t>(256, 204 + model.size() + 1), 0);
  std::memcpy(d.data(), "VUV_OVADE", 9);
  std::memcpy(d.data() + 16, "RS1.0.0", 7);
  const std::string& name = *settings_.interfaceName;
  // The name field runs from offset 36 to 77. Limiting the name to 41 bytes leaves a zero before
  // the MAC address at 78.
  const std::size_t nameLength = std::min<std::size_t>(name.size(), 78 - 36 - 1);
  std::memcpy(d.data() + 36, name.data(), nameLength);
  in_addr address{};
  inet_pton(AF_INET, settings_.address.c_str(), &address);
  // s_addr is in network byte order, so ip[0] is the first number of the dotted form on any
  // machine.
  const auto* ip = reinterpret_cast<const std::uint8_t*>(&address.s_addr);
  std::uint8_t mac[6] = {0x00, 0x11, 0x62, ip[1], ip[2], ip[3]};
  unsigned given[6];
  // The text is parsed into a separate array and copied only if all six parts were read; otherwise
  // the MAC address made from the last three bytes of the IP address stays whole.
  if (std::sscanf(settings_.macAddress.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x", &given[0], &given[1], &given[2], &given[3],
                  &given[4], &given[5]) == 6) {
    for (int i = 0; i < 6; ++i) mac[i] = static_cast<std::uint8_t>(given[i]);
  }
  std::memcpy(d.data() + 78, mac, 6);
  std::memcpy(d.data() + 88, ip, 4);
  std::memcpy(d.data() + 204, model.data(), model.size());
  return d;
}

}  // namespace tools
