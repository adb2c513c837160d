/*
 * Drives a portable printer through one AccessoryConnection, turning its partial writes and reads
 * into whole commands, status replies and answered blocks. The session is opened first; the status
 * and block calls test the connection as they go and return false once it is gone. Longer
 * exchanges are loops that move a few bytes, compare the elapsed time with a limit and pause for
 * 0.2 seconds. A checked block is a begin call, the caller's own writes, then an end call that
 * waits for the printer's answer.
 */
#include "printer/ioport/accessory/wbluetooth_port.h"

#include <cstdio>
#include <exception>
#include <typeinfo>

#include "platform/dispatch.h"
#include "platform/log.h"
#include "printer/ioport/port_exception.h"
#include "printer/ioport/wtcp_port.h"

namespace printer {

namespace {

const std::uint8_t kStatusRequest[] = {0x1B, 0x76};
const std::uint8_t kFirmwareRequest[] = {0x1B, 0x1D};

// The begin's and the end's limit in whole seconds: at least 10.
std::uint32_t blockLimitSeconds(std::uint32_t millis, std::uint32_t below) {
  // With a bound of 11000, 10999 gives 10 and 12500 gives 12: the rest below a whole second is cut
  // off.
  return millis < below ? 10 : millis / 1000;
}

void logException(const char* file, int line, const char* function, const std::exception& e) {
  char head[512];
  std::snprintf(head, sizeof head, "[%s %d %s] ", file, line, function);
  platform::log(head);
  // A PortException is logged under its own fixed name, any other exception under the name typeid
  // finds for its dynamic type.
  const bool port = dynamic_cast<const PortException*>(&e) != nullptr;
  platform::log(std::string("name: ") + (port ? PortException::name() : typeid(e).name()));
  platform::log(std::string("description: ") + e.what());
  platform::log(std::string("debugdescription: ") + e.what());
  platform::log(std::string("reason: ") + e.what());
  platform::log("userInfo: (null)");
}

}  // namespace

WBluetoothPort::WBluetoothPort(std::string portName, std::string portSettings, std::uint32_t timeout)
    : portName_(std::move(portName)),
      portSettings_(std::move(portSettings)),
      timeout_(timeout),
      endCheckedBlockTimeoutMillis_(timeout),
      connection_(platform::isMainThread()) {}

WBluetoothPort::~WBluetoothPort() = default;

bool WBluetoothPort::open() {
  bool ok = false;
  // The result is read as soon as runSteps returns, so the steps must have ended by then. A
  // missing accessory or an exception leaves it false.
  connection_.runSteps([&] {
    try {
      auto accessory = choosePrinterAccessory(portName_, AccessoryChoice::AnyBluetooth);
      if (!accessory) return;
      ok = connection_.openSession(accessory);
      pauseFor(0.1);
    } catch (...) {
      ok = false;
    }
  });
  result71_ = ok;
  pauseFor(0.1);
  return ok;
}

void WBluetoothPort::close() {
  connection_.runSteps([&] {
    try {
      connection_.closeSession(true);
    } catch (...) {
    }
  });
  connection_.endLoopThread();
}

bool WBluetoothPort::isConnected() {
  pauseFor(0.01);
  return connection_.isConnected();
}

int WBluetoothPort::write(const std::uint8_t* bytes, std::size_t length) { return connection_.write(bytes, length, 0.1); }

std::optional<Bytes> WBluetoothPort::read(std::uint64_t count) { return connection_.read(count, 128, false); }

bool WBluetoothPort::getParsedStatus(VuvaPrinterStatus_2* status, std::uint32_t level) {
  // The added second keeps a time-out below 1000 from becoming 0: 500 gives 1, and 10000 gives 11.
  return getParsedStatus(status, level, timeout_ / 1000 + 1);
}

bool WBluetoothPort::getParsedStatus(VuvaPrinterStatus_2* status, std::uint32_t, std::uint32_t timeoutSec) {
  if (status == nullptr) return false;
  const TimeOfDay start = timeOfDay();
  if (!isConnected()) return false;
  std::size_t taken = 0;
  for (;;) {
    // A write may take only part of the request, so the next round goes on after the bytes already
    // taken. An error counts as nothing taken and is tried again until the limit.
    const int n = write(kStatusRequest + taken, sizeof kStatusRequest - taken);
    if (n > 0) taken += static_cast<std::size_t>(n);
    if (taken >= sizeof kStatusRequest) break;
    if (secondsPassed(start, timeoutSec)) return false;
    pauseFor(0.2);
    if (!isConnected()) return false;
  }
  if (!isConnected()) return false;
  std::uint8_t reply = 0;
  for (;;) {
    auto got = read(1);
    // Only a byte with both bits of 0x30 set is a status; others are dropped. 0x12 is skipped,
    // while 0x3E passes and reaches the decoder as 0x32 after the mask 0x33.
    if (got && !got->empty() && ((*got)[0] & 0x30) == 0x30) {
      reply = (*got)[0];
      break;
    }
    if (secondsPassed(start, timeoutSec)) return false;
    pauseFor(0.2);
    if (!isConnected()) return false;
  }
  decodePortableStatus(reply & 0x33, status);
  status->etbCounter = 0;
  status->presenterState = 0;
  return true;
}

bool WBluetoothPort::getOnlineStatus(bool* online) {
  // Set before the query, so a failed query leaves false behind. The pointer may be null; the
  // return value then tells only whether a status came.
  if (online) *online = false;
  VuvaPrinterStatus_2 status{};
  if (!getParsedStatus(&status, 2)) return false;
  if (online) *online = status.offline == 0;
  return true;
}

bool WBluetoothPort::retrieveFirmwareInformation() {
  write(kFirmwareRequest, sizeof kFirmwareRequest);
  // The reply is the text and 0A 00. Fewer than two bytes is no reply yet;
  // a reply without its end is taken once nothing more comes.
  const TimeOfDay start = timeOfDay();
  Bytes gathered;
  for (;;) {
    auto got = read(128);
    const bool more = got && !got->empty();
    if (more) gathered.insert(gathered.end(), got->begin(), got->end());
    const std::size_t n = gathered.size();
    // Tested before the size and time limits, so a reply completed in the last round still counts.
    // 41 42 0A 00 is stored as "AB".
    if (n >= 2 && ((gathered[n - 2] == 0x0A && gathered[n - 1] == 0x00) || !more)) {
      firmwareInformation_.assign(gathered.begin(), gathered.end() - 2);
      return true;
    }
    if (n > 4096) return false;
    if (millisPassed(start, timeout_)) return false;
    pauseFor(0.2);
  }
}

bool WBluetoothPort::sendAll(const std::uint8_t* bytes, std::size_t length, const TimeOfDay& start,
                             std::uint32_t limitSeconds) {
  std::size_t taken = 0;
  for (;;) {
    if (!isConnected()) return false;
    const int n = write(bytes + taken, length - taken);
    // Zero bytes taken is no error and is tried again; a negative count ends the sending. The
    // caller passes the start, so several steps can share one limit.
    if (n < 0) return false;
    taken += static_cast<std::size_t>(n);
    if (taken >= length) return true;
    if (secondsPassed(start, limitSeconds)) return false;
    pauseFor(0.2);
  }
}

bool WBluetoothPort::waitBlockAnswer(const TimeOfDay& start, std::uint32_t limitSeconds) {
  for (;;) {
    if (!isConnected()) return false;
    auto got = read(1);
    // No value means the read failed, an empty one that nothing has come yet. Bytes that are no
    // block answer are dropped.
    if (!got) return false;
    if (!got->empty() && isPortableBlockAnswer((*got)[0])) return true;
    if (secondsPassed(start, limitSeconds)) return false;
    pauseFor(0.2);
  }
}

bool WBluetoothPort::beginCheckedBlock() {
  const std::uint32_t limit = blockLimitSeconds(timeout_, 11000);
  TimeOfDay start = timeOfDay();
  std::uint8_t both[12];
  std::copy(beginCommand, beginCommand + 6, both);
  std::copy(endCommand, endCommand + 6, both + 6);
  // An empty block goes first, and its answer proves that the printer responds. The real begin
  // command follows only after that and the firmware query, and stays open for endCheckedBlock.
  if (!sendAll(both, sizeof both, start, limit)) return false;
  if (!waitBlockAnswer(start, limit)) return false;
  if (!retrieveFirmwareInformation()) return false;
  start = timeOfDay();
  return sendAll(beginCommand, 6, start, limit);
}

bool WBluetoothPort::endSteps() {
  const std::uint32_t limit = blockLimitSeconds(endCheckedBlockTimeoutMillis_, 10000);
  TimeOfDay start = timeOfDay();
  if (!sendAll(endCommand, 6, start, limit)) return false;
  // The clock starts again for the answer, so sending and waiting may each use the full limit.
  start = timeOfDay();
  return waitBlockAnswer(start, limit);
}

bool WBluetoothPort::endCheckedBlock() {
  try {
    return endSteps();
  } catch (const std::exception& e) {
    logException(__FILE__, __LINE__, __func__, e);
    throw;
  }
}

}  // namespace printer
