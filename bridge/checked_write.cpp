/*
 * Sends a finished job through an open port and reports the result as a value. Both public
 * sequences run as lambdas inside guarded, which owns the WriteResult they fill in and turns a
 * PortException into an outcome. Each passes its bytes to writeAll and compares the count it
 * returns with the job's size to detect a time-out.
 */
#include "bridge/checked_write.h"

#include <cctype>

#include "platform/clock.h"
#include "printer/ioport/port_exception.h"
#include "printer/ioport/printer_status.h"

namespace bridge {

namespace {

constexpr std::uint32_t kStatusLevel = 2;

bool isOffline(const printer::VuvaPrinterStatus_2& status) { return status.offline == 1; }

// Offers the bytes not yet taken until the port has taken them all or the
// write limit has passed. The last round may end after the limit and still
// finish the job. A port that claims more than it was offered has taken
// what was offered.
std::uint32_t writeAll(printer::DAZera& port, const printer::Bytes& data) {
  const auto length = static_cast<std::uint32_t>(data.size());
  const platform::TimePoint start = platform::now();
  std::uint32_t written = 0;
  while (written < length) {
    const std::uint32_t taken = port.writePort(data.data(), data.size(), written, length - written);
    const platform::Duration elapsed = platform::now() - start;
    // Capping the count keeps length - written from wrapping below zero: with 1000 bytes to send,
    // 900 written and 300 claimed, it adds 100 and the loop ends.
    written += taken < length - written ? taken : length - written;
    if (elapsed >= kWriteLimit) break;
    if (taken == 0) platform::sleepFor(kIdleWritePause);
  }
  return written;
}

template <typename Sequence>
WriteResult guarded(Sequence&& sequence) {
  // The outcome starts as Written, so a sequence that stops early must set another one before it
  // returns.
  WriteResult result;
  try {
    sequence(result);
  } catch (const printer::PortException& e) {
    result.outcome = WriteOutcome::PortFailure;
    result.portFailure = e.reason();
  }
  return result;
}

}  // namespace

bool needsBluetoothSettle(std::string_view portName) {
  // The length test comes first because it protects the three index reads; an empty name,
  // writeChecked's default, therefore means no pause. The casts matter because toupper is
  // undefined for negative char values.
  return portName.size() >= 3 && std::toupper(static_cast<unsigned char>(portName[0])) == 'B' &&
         std::toupper(static_cast<unsigned char>(portName[1])) == 'T' && portName[2] == ':';
}

WriteResult writeChecked(printer::DAZera& port, const printer::Bytes& data, std::string_view settleName) {
  return guarded([&](WriteResult& result) {
    if (needsBluetoothSettle(settleName)) platform::sleepFor(kBluetoothSettle);
    printer::VuvaPrinterStatus_2 status{};
    port.beginCheckedBlock(&status, kStatusLevel);
    if (isOffline(status)) {
      result.outcome = WriteOutcome::OfflineAtBegin;
      return;
    }
    result.written = writeAll(port, data);
    if (result.written < data.size()) {
      result.outcome = WriteOutcome::WriteTimedOut;
      return;
    }
    // Set before the call it governs, since endCheckedBlock takes no time-out itself.
    port.setEndCheckedBlockTimeoutMillis(kEndCheckedBlockTimeoutMillis);
    port.endCheckedBlock(&status, kStatusLevel);
    result.outcome = isOffline(status) ? WriteOutcome::OfflineAtEnd : WriteOutcome::Written;
  });
}

WriteResult writeStatusOnly(printer::DAZera& port, const printer::Bytes& data) {
  return guarded([&](WriteResult& result) {
    printer::VuvaPrinterStatus_2 status{};
    // The reading is ignored, but a PortException from it still ends the sequence before anything
    // is written.
    port.getParsedStatus(&status, kStatusLevel);
    result.written = writeAll(port, data);
    if (result.written < data.size()) {
      result.outcome = WriteOutcome::WriteTimedOut;
      return;
    }
    // An exception here gives PortFailure even though every byte was taken; written then still
    // holds the full count.
    port.getParsedStatus(&status, kStatusLevel);
    result.outcome = WriteOutcome::Written;
  });
}

}  // namespace bridge
