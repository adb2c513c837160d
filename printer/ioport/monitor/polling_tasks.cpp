// The two polling tasks. The printer task reads the status once a second and
// turns it into the printer, paper, cover and drawer statuses and the status
// word; the barcode reader task asks five times a second whether a reader is
// attached and whether it holds scanned data, and fetches the data. Each
// round only tries the monitor's lock and holds it to its end; any failure
// inside a round, whatever was thrown, is that round's failure, and the task
// always goes on to its stop signal.

#include <cinttypes>
#include <cstdio>

#include "platform/log.h"
#include "printer/ioport/monitor/barcode_reader_replies.h"
#include "printer/ioport/monitor/lumbra_ext_manager.h"

namespace printer {

namespace {

using namespace std::chrono_literals;

constexpr platform::Duration kStartPause = 100ms;
constexpr platform::Duration kPrinterPeriod = 1s;
constexpr platform::Duration kStatusWordPeriod = 300s;
constexpr platform::Duration kReaderPeriod = 200ms;
constexpr platform::Duration kReaderPeriodWithoutPort = 1s;
constexpr platform::Duration kReplyPause = 100ms;
constexpr platform::Duration kReplyWindow = 600ms;

// Bits of the status word.
constexpr std::uint32_t kWordPrinterUnavailable = 0x08000000;
constexpr std::uint32_t kWordPaperNearEmpty = 0x00000004;
constexpr std::uint32_t kWordPaperEmpty = 0x0000000C;
constexpr std::uint32_t kWordCoverOpen = 0x20000000;
constexpr std::uint32_t kWordDrawerOpen = 0x04000000;

template <typename Status>
bool store(std::atomic<Status>& field, Status value) {
  return field.exchange(value) != value;
}

// Whether the port is there and answers that it is connected; a port that
// throws counts as not connected.
std::shared_ptr<DAZera> usablePort(const LumbraExtManager& manager) {
  std::shared_ptr<DAZera> port = manager.port();
  try {
    if (port && port->connected()) return port;
  } catch (...) {
  }
  return nullptr;
}

std::uint32_t millisLeft(platform::TimePoint start) {
  const platform::Duration left = kReplyWindow - (platform::now() - start);
  if (left <= platform::Duration::zero()) return 0;
  return static_cast<std::uint32_t>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

bool windowOver(platform::TimePoint start) { return platform::now() - start >= kReplyWindow; }

// Drops what the printer has sent so far; a failure is no matter here.
void drain(DAZera& port, BarcodeReceiveBuffer& buffer) {
  try {
    port.readPortWithin(buffer.bytes.data(), buffer.bytes.size(), 0, static_cast<std::uint32_t>(buffer.bytes.size()),
                        0);
  } catch (...) {
  }
  buffer.held = 0;
}

// Writes a request; a failure shows as the reply that does not come.
void request(DAZera& port, const std::uint8_t (&bytes)[4]) {
  try {
    port.writePort(bytes, sizeof bytes, 0, sizeof bytes);
  } catch (...) {
  }
}

// One read into the room left, waiting what is left of the window.
void readMore(DAZera& port, BarcodeReceiveBuffer& buffer, platform::TimePoint start) {
  const auto room = static_cast<std::uint32_t>(buffer.freeSize());
  buffer.appended(port.readPortWithin(buffer.freeSpace(), room, 0, room, millisLeft(start)));
}

// The status byte of the reader status reply, or nothing when none came in
// the window (or the read failed).
std::optional<std::uint8_t> readStatusReply(DAZera& port, BarcodeReceiveBuffer& buffer) {
  const platform::TimePoint start = platform::now();
  try {
    for (;;) {
      readMore(port, buffer, start);
      if (const auto status = takeReaderStatusReply(buffer)) return status;
      if (windowOver(start)) return std::nullopt;
    }
  } catch (...) {
    return std::nullopt;
  }
}

// The scanned bytes, or nothing when the reply is late, too long or fails.
std::optional<Bytes> readDataReply(DAZera& port, BarcodeReceiveBuffer& buffer) {
  const platform::TimePoint start = platform::now();
  try {
    std::optional<std::size_t> length;
    while (!length) {
      readMore(port, buffer, start);
      length = takeReaderDataHeader(buffer);
      if (!length && windowOver(start)) return std::nullopt;
    }
    if (*length > kBarcodeReceiveBufferSize) return std::nullopt;
    while (buffer.held < *length) {
      if (windowOver(start)) return std::nullopt;
      readMore(port, buffer, start);
    }
    if (windowOver(start)) return std::nullopt;
    return Bytes(buffer.bytes.begin(), buffer.bytes.begin() + static_cast<std::ptrdiff_t>(*length));
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

// --- The printer task ---------------------------------------------------------

void LumbraExtManager::watchPrinterTask() {
  platform::sleepFor(kStartPause);
  lastStatusWordTime_ = platform::now();
  for (;;) {
    watchPrinterRound();
    if (terminateTaskSemaphore.waitFor(kPrinterPeriod)) {
      // Passed on, so that the other task stops too.
      terminateTaskSemaphore.signal();
      return;
    }
  }
}

void LumbraExtManager::watchPrinterRound() {
  std::unique_lock<platform::RecursiveLock> held(lock_, std::try_to_lock);
  if (!held.owns_lock()) return;
  try {
    VuvaPrinterStatus_2 status{};
    bool read = false;
    if (const std::shared_ptr<DAZera> port = usablePort(*this)) {
      try {
        port->getParsedStatus(&status, 2);
        read = true;
      } catch (...) {
      }
    }
    const bool changed = read ? reportPrinterStatus(status) : reportPrinterImpossible();
    if (changed || platform::now() - lastStatusWordTime_ >= kStatusWordPeriod) {
      sendStatusWord();
      lastStatusWordTime_ = platform::now();
    }
  } catch (const std::exception& e) {
    platform::log(std::string("Printer polling round failed: ") + e.what());
  } catch (...) {
    platform::log("Printer polling round failed");
  }
}

bool LumbraExtManager::reportPrinterImpossible() {
  // Once, until a good reading changes the status again.
  if (printerStatus_.load() == LumbraExtManagerPrinterStatus::Impossible) return false;
  printerStatus_ = LumbraExtManagerPrinterStatus::Impossible;
  printerPaperStatus_ = LumbraExtManagerPrinterPaperStatus::Impossible;
  printerCoverStatus_ = LumbraExtManagerPrinterCoverStatus::Impossible;
  cashDrawerStatus_ = LumbraExtManagerCashDrawerStatus::Impossible;
  deliver(LumbraExtManagerEvent::PrinterImpossible);
  return true;
}

bool LumbraExtManager::reportPrinterStatus(const VuvaPrinterStatus_2& s) {
  bool changed = false;

  const bool offline = s.offline != 0;
  if (store(printerStatus_, offline ? LumbraExtManagerPrinterStatus::Offline : LumbraExtManagerPrinterStatus::Online)) {
    deliver(offline ? LumbraExtManagerEvent::PrinterOffline : LumbraExtManagerEvent::PrinterOnline);
    changed = true;
  }

  LumbraExtManagerPrinterPaperStatus paper = LumbraExtManagerPrinterPaperStatus::Ready;
  LumbraExtManagerEvent paperEvent = LumbraExtManagerEvent::PrinterPaperReady;
  if (s.receiptPaperEmpty == 1) {
    paper = LumbraExtManagerPrinterPaperStatus::Empty;
    paperEvent = LumbraExtManagerEvent::PrinterPaperEmpty;
  } else if (s.receiptPaperNearEmptyInner == 1 || s.receiptPaperNearEmptyOuter == 1) {
    paper = LumbraExtManagerPrinterPaperStatus::NearEmpty;
    paperEvent = LumbraExtManagerEvent::PrinterPaperNearEmpty;
  }
  if (store(printerPaperStatus_, paper)) {
    deliver(paperEvent);
    changed = true;
  }

  const bool coverOpen = s.coverOpen == 1;
  if (store(printerCoverStatus_,
            coverOpen ? LumbraExtManagerPrinterCoverStatus::Open : LumbraExtManagerPrinterCoverStatus::Close)) {
    deliver(coverOpen ? LumbraExtManagerEvent::PrinterCoverOpen : LumbraExtManagerEvent::PrinterCoverClose);
    changed = true;
  }

  const bool activeHigh = cashDrawerOpenActiveHigh();
  const bool drawerOpen = (s.compulsionSwitch == 1 && activeHigh) || (s.compulsionSwitch == 0 && !activeHigh);
  if (store(cashDrawerStatus_,
            drawerOpen ? LumbraExtManagerCashDrawerStatus::Open : LumbraExtManagerCashDrawerStatus::Close)) {
    deliver(drawerOpen ? LumbraExtManagerEvent::CashDrawerOpen : LumbraExtManagerEvent::CashDrawerClose);
    changed = true;
  }
  return changed;
}

std::uint32_t LumbraExtManager::statusWord() const {
  const LumbraExtManagerPrinterStatus printer = printerStatus();
  if (printer == LumbraExtManagerPrinterStatus::Impossible) return kWordPrinterUnavailable;
  std::uint32_t word = 0;
  if (printer == LumbraExtManagerPrinterStatus::Offline) word |= kWordPrinterUnavailable;
  const LumbraExtManagerPrinterPaperStatus paper = printerPaperStatus();
  if (paper == LumbraExtManagerPrinterPaperStatus::NearEmpty) word |= kWordPaperNearEmpty;
  if (paper == LumbraExtManagerPrinterPaperStatus::Empty) word |= kWordPaperEmpty;
  if (printerCoverStatus() == LumbraExtManagerPrinterCoverStatus::Open) word |= kWordCoverOpen;
  if (cashDrawerStatus() == LumbraExtManagerCashDrawerStatus::Open) word |= kWordDrawerOpen;
  return word;
}

void LumbraExtManager::sendStatusWord() {
  char text[9];
  std::snprintf(text, sizeof text, "%08" PRIx32, statusWord());
  deliver(LumbraExtManagerEvent::StatusUpdate, std::string(text));
}

// --- The barcode reader task ----------------------------------------------------

void LumbraExtManager::watchBarcodeReaderTask() {
  platform::sleepFor(kStartPause);
  for (;;) {
    const platform::Duration pause = watchBarcodeReaderRound();
    if (terminateTaskSemaphore.waitFor(pause)) {
      terminateTaskSemaphore.signal();
      return;
    }
  }
}

platform::Duration LumbraExtManager::watchBarcodeReaderRound() {
  std::unique_lock<platform::RecursiveLock> held(lock_, std::try_to_lock);
  if (!held.owns_lock()) return kReaderPeriod;
  try {
    const std::shared_ptr<DAZera> port = usablePort(*this);
    if (!port) {
      reportBarcodeReaderImpossible();
      return kReaderPeriodWithoutPort;
    }
    BarcodeReceiveBuffer buffer;

    drain(*port, buffer);
    request(*port, kReaderStatusRequest);
    platform::sleepFor(kReplyPause);
    const std::optional<std::uint8_t> status = readStatusReply(*port, buffer);
    if (!status) {
      reportBarcodeReaderImpossible();
      return kReaderPeriod;
    }
    const bool attached = readerAttached(*status);
    if (store(barcodeReaderStatus_, attached ? LumbraExtManagerBarcodeReaderStatus::Connect
                                             : LumbraExtManagerBarcodeReaderStatus::Disconnect)) {
      deliver(attached ? LumbraExtManagerEvent::BarcodeReaderConnect : LumbraExtManagerEvent::BarcodeReaderDisconnect);
    }
    if (!readerHasData(*status)) return kReaderPeriod;

    drain(*port, buffer);
    request(*port, kReaderDataRequest);
    platform::sleepFor(kReplyPause);
    // A missing, late or too long data reply is no Impossible: the next
    // round asks again.
    if (const std::optional<Bytes> data = readDataReply(*port, buffer)) {
      deliver(LumbraExtManagerEvent::BarcodeDataReceive, *data);
    }
  } catch (const std::exception& e) {
    platform::log(std::string("Barcode reader polling round failed: ") + e.what());
  } catch (...) {
    platform::log("Barcode reader polling round failed");
  }
  return kReaderPeriod;
}

void LumbraExtManager::reportBarcodeReaderImpossible() {
  if (store(barcodeReaderStatus_, LumbraExtManagerBarcodeReaderStatus::Impossible)) {
    deliver(LumbraExtManagerEvent::BarcodeReaderImpossible);
  }
}

}  // namespace printer
