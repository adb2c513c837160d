/*
 * Makes blocking calls out of the Bluetooth LE callbacks for one printer. Each step arms the
 * answers it accepts, starts an operation on the central manager or the peripheral, and sleeps
 * until a callback on the port's serial queue signals or the deadline passes. Received bytes
 * gather in p_receiveBuffer, and the status, block and firmware calls poll them into a local
 * buffer until a reply can be parsed. mutex_ guards the state shared with the callbacks and must
 * be free while a call waits. The blocking calls must not run on the port's own queue, because the
 * callbacks they wait for could not run there.
 */
#include "printer/ioport/ble/ble_port.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/run_loop.h"
#include "printer/ioport/ble/ble_port_manager.h"

namespace printer {

using platform::CBCentralManager;
using platform::CBCharacteristic;
using platform::CBErrorRef;
using platform::CBManagerState;
using platform::CBPeripheral;
using platform::CBUUID;

namespace {

constexpr std::size_t kChunk = 100;
constexpr auto kPoll = std::chrono::milliseconds(200);
// Covers the whole search: if the radio needs 1 second to power on, 2.5 seconds are left for the
// scan.
constexpr auto kSearchTime = std::chrono::milliseconds(3500);

const Bytes kStatusRequest = {0x1B, 0x2A, 0x72, 0x42, 0x1B, 0x1D, 0x03, 0x04, 0x00, 0x00, 0x1B, 0x06, 0x01};
// It ends with the same three bytes as kStatusRequest, and beginCheckedBlock waits for a status
// block after it without sending another request.
const Bytes kBeginCommands = {0x1B, 0x2A, 0x72, 0x42, 0x1B, 0x1D, 0x03, 0x04, 0x00, 0x00, 0x1B, 0x1E, 0x61, 0x01, 0x1B,
                              0x1D, 0x03, 0x02, 0x00, 0x00, 0x1B, 0x1D, 0x03, 0x03, 0x00, 0x00, 0x1B, 0x06, 0x01};
const Bytes kEndCommands = {0x1B, 0x1D, 0x03, 0x01, 0x00, 0x00, 0x1B, 0x1D, 0x03, 0x04, 0x00, 0x00};
const Bytes kFirmwareRequest = {0x1B, 0x23, 0x2A, 0x0A, 0x00};

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  // The sizes are compared first because std::equal would otherwise read past the end of a shorter
  // b. The casts are needed because tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

void handOut(const CBErrorRef& from, PortError* to) {
  // Without an error the caller's object stays as it was, so a plain time-out does not overwrite
  // it.
  if (from && to) *to = PortError{from->code, from->localizedDescription};
}

platform::TimePoint secondsFromNow(std::uint64_t seconds) {
  // The cap keeps the conversion to a finer clock unit from overflowing: 2^31 seconds are about
  // 2.1e18 nanoseconds, which still fits a signed 64-bit count.
  return platform::deadlineAfter(std::chrono::seconds(std::min<std::uint64_t>(seconds, 1ULL << 31)));
}

// Drops the bytes of held that can no longer start a status block (or the
// counter reply).
void keepUnfinished(Bytes& held, bool counter) {
  held.erase(held.begin(), held.begin() + static_cast<long>(unfinishedTail(held.data(), held.size(), counter)));
}

}  // namespace

// self_ has a deleter that does nothing: it owns nothing and exists only so that weak pointers to
// the port can be given out as delegates. The port's lifetime stays with whoever created it.
BLEPort::BLEPort()
    : p_dispatchQueue(platform::DispatchQueue::createSerial("org.posnative.printer.bleport")),
      self_(this, [](BLEPort*) {}) {
  p_centralManager = std::make_unique<CBCentralManager>(
      std::weak_ptr<platform::CBCentralManagerDelegate>(self_), p_dispatchQueue, platform::CBOptions{});
}

BLEPort::~BLEPort() {
  // Closing comes first because it still needs the central manager to cancel the connection, and
  // the callbacks to learn that it ended.
  close();
  // Once the central manager is gone none of the port's callbacks runs.
  p_centralManager.reset();
  self_.reset();
}

// --- The semaphore -----------------------------------------------------------

void BLEPort::resetSemaphore() {
  std::lock_guard<std::mutex> g(mutex_);
  p_semaphore.armed = 0;
  p_semaphore.signalled = false;
  p_semaphore.error.reset();
}

// Must be called before the operation is started; an answer that arrives unarmed is dropped and
// the wait would run to its deadline. A disconnection is accepted in every case, so a lost link
// ends the wait early.
void BLEPort::arm(unsigned answers) {
  std::lock_guard<std::mutex> g(mutex_);
  p_semaphore.armed = answers | kDisconnect;
  p_semaphore.signalled = false;
  p_semaphore.error.reset();
}

void BLEPort::signal(unsigned answer, const CBErrorRef& error) {
  // With the port's lock held.
  if ((p_semaphore.armed & answer) == 0 || p_semaphore.signalled) return;
  // The first accepted answer wins; later ones leave its error untouched until the next arm.
  p_semaphore.signalled = true;
  p_semaphore.error = error;
  signalled_.notify_all();
}

BLEPort::Outcome BLEPort::waitUntil(platform::TimePoint deadline) {
  std::unique_lock<std::mutex> l(mutex_);
  waiting_ = true;
  // The condition is tested before sleeping, so an answer that came between arm and this call is
  // not lost.
  const bool answered = platform::waitUntil(signalled_, l, deadline, [&] { return p_semaphore.signalled; });
  waiting_ = false;
  Outcome outcome{answered, answered ? p_semaphore.error : std::nullopt};
  // Disarming makes an answer that comes after the deadline harmless to the next step. Each
  // further wait therefore needs its own arm.
  p_semaphore.armed = 0;
  p_semaphore.signalled = false;
  return outcome;
}

bool BLEPort::answerPending() const {
  std::lock_guard<std::mutex> g(mutex_);
  // True only in the short time between a callback's signal and the waking of the waiting thread.
  return waiting_ && p_semaphore.signalled;
}

bool BLEPort::waitForPoweredOn(platform::TimePoint deadline) {
  // Armed before the state is read: if the radio powers on between the reading and the wait, the
  // signal is kept. The loop repeats this order because each wait disarms.
  arm(kState);
  if (p_centralManager->state() == CBManagerState::PoweredOn) return true;
  while (platform::now() < deadline) {
    waitUntil(deadline);
    if (p_centralManager->state() == CBManagerState::PoweredOn) return true;
    arm(kState);
    if (p_centralManager->state() == CBManagerState::PoweredOn) return true;
  }
  return p_centralManager->state() == CBManagerState::PoweredOn;
}

// The caller arms first and so decides how the scan ends: with kFound at the first match, with 0
// at the deadline unless a disconnection comes.
void BLEPort::scanUntil(platform::TimePoint deadline) {
  {
    std::lock_guard<std::mutex> g(mutex_);
    // Set before the scan starts so that the first report counts, and cleared before it stops so
    // that reports still queued are ignored.
    scanning_ = true;
  }
  p_centralManager->scanForPeripheralsWithServices(std::nullopt, {});
  waitUntil(deadline);
  {
    std::lock_guard<std::mutex> g(mutex_);
    scanning_ = false;
  }
  p_centralManager->stopScan();
}

std::shared_ptr<CBPeripheral> BLEPort::currentPeripheral() const {
  std::lock_guard<std::mutex> g(mutex_);
  return p_peripheral;
}

// --- Search and open ---------------------------------------------------------

std::optional<std::vector<PortInfo>> BLEPort::searchPrinter() {
  {
    std::lock_guard<std::mutex> g(mutex_);
    // Without a target name the discovery callback collects printers instead of choosing one.
    p_targetName.reset();
    p_discoveredPeripherals.clear();
  }
  const platform::TimePoint deadline = platform::deadlineAfter(kSearchTime);
  // No value means that Bluetooth did not power on in time; an empty list means that the scan ran
  // and found no printer.
  if (!waitForPoweredOn(deadline)) return std::nullopt;
  arm(0);  // only a disconnection could answer: the scan lasts to the deadline
  scanUntil(deadline);
  std::lock_guard<std::mutex> g(mutex_);
  return p_discoveredPeripherals;
}

bool BLEPort::openWithName(const std::string& name, std::uint32_t timeoutSec, PortError* error) {
  // An open connection is not replaced; the caller has to close it first.
  if (connected()) return false;
  const platform::TimePoint deadline = secondsFromNow(timeoutSec);
  {
    std::lock_guard<std::mutex> g(mutex_);
    p_timeoutSec = timeoutSec;
    p_targetName = name;
    // Opening overwrites the end time-out, 10 seconds becoming 10000, so a different value has to
    // be set after the open.
    endCheckedBlockTimeoutMillis_ = static_cast<std::uint64_t>(timeoutSec) * 1000U;
    p_discoveredPeripherals.clear();
  }
  if (!waitForPoweredOn(deadline)) return false;

  VUVA_BLEPortManager& manager = VUVA_BLEPortManager::sharedManager();
  // A remembered identifier can yield the peripheral without a scan. If none is known or the
  // system no longer finds it, the scan below looks for the name.
  if (auto identifier = manager.identifierForName(name)) {
    auto known = p_centralManager->retrievePeripheralsWithIdentifiers({*identifier});
    if (!known.empty()) {
      std::lock_guard<std::mutex> g(mutex_);
      p_peripheral = known.front();
    }
  }
  if (!currentPeripheral()) {
    arm(kFound);
    scanUntil(deadline);
    if (!currentPeripheral()) return false;
  }
  const std::shared_ptr<CBPeripheral> peripheral = currentPeripheral();
  // Set before connecting, since the answers about services, characteristics and writes come
  // through this delegate.
  peripheral->setDelegate(std::weak_ptr<platform::CBPeripheralDelegate>(self_));
  const platform::TimePoint connectStart = platform::now();

  // A round connects and then discovers the services. Only a connection time-out during discovery
  // starts another round, and all rounds share the one deadline.
  for (;;) {
    arm(kConnect);
    p_centralManager->connectPeripheral(peripheral, {});
    {
      std::lock_guard<std::mutex> g(mutex_);
      // Tells close that there is a connection, pending or made, which has to be cancelled.
      p_isConnecting = true;
    }
    Outcome connectedNow = waitUntil(deadline);
    if (!connectedNow.answered) {
      // The remembered identifier may be out of date, so it is dropped and the next lookup by this
      // name does not rely on it.
      manager.forgetName(name);
      return false;
    }
    if (connectedNow.error) {
      handOut(connectedNow.error, error);
      manager.forgetName(name);
      return false;
    }
    // Stored only after the connect step was answered without an error, so that a later open can
    // skip the scan.
    manager.rememberIdentifier(name, peripheral->identifier());

    arm(kServices);
    peripheral->discoverServices(std::vector<CBUUID>{CBUUID::UUIDWithString(kBLEPrimaryServiceUUID)});
    Outcome services = waitUntil(deadline);
    if (!services.answered) return false;
    if (!services.error) break;
    handOut(services.error, error);
    if (services.error->code != static_cast<long>(platform::CBErrorCode::ConnectionTimeout)) return false;
    const auto elapsed = platform::now() - connectStart;
    if (elapsed >= std::chrono::seconds(timeoutSec)) return false;
  }
  return setUpSerialChannel(peripheral, deadline, error);
}

bool BLEPort::setUpSerialChannel(const std::shared_ptr<CBPeripheral>& peripheral, platform::TimePoint deadline,
                                 PortError* error) {
  // The port is usable only with both characteristics: notify brings the printer's bytes in, write
  // takes the commands out. If a step fails or one of the two is missing, the connection is closed
  // again.
  const CBUUID primary = CBUUID::UUIDWithString(kBLEPrimaryServiceUUID);
  const CBUUID write = CBUUID::UUIDWithString(kBLEWriteCharacteristicUUID);
  const CBUUID notify = CBUUID::UUIDWithString(kBLENotifyCharacteristicUUID);
  for (const auto& service : peripheral->services()) {
    if (!service->UUID().isEqual(primary)) continue;
    arm(kCharacteristics);
    peripheral->discoverCharacteristics(std::vector<CBUUID>{write, notify}, service);
    Outcome found = waitUntil(deadline);
    if (!found.answered || found.error) {
      handOut(found.error, error);
      close();
      return false;
    }
    for (const auto& c : service->characteristics()) {
      if (c->UUID().isEqual(notify)) {
        {
          std::lock_guard<std::mutex> g(mutex_);
          // Kept before the subscription is requested; close clears it again if no answer comes.
          p_inputCharacteristic = c;
        }
        arm(kNotify);
        peripheral->setNotifyValue(true, c);
        // An error the callback reports is not looked at.
        if (!waitUntil(deadline).answered) {
          std::unique_lock<std::mutex> l(mutex_);
          const CBErrorRef last = lastError_;
          // The lock must be released here because close locks the same mutex, which is not
          // recursive.
          l.unlock();
          handOut(last, error);
          close();
          return false;
        }
      }
      if (c->UUID().isEqual(write)) {
        std::lock_guard<std::mutex> g(mutex_);
        p_outputCharacteristic = c;
      }
    }
  }
  bool both;
  {
    std::lock_guard<std::mutex> g(mutex_);
    both = p_inputCharacteristic && p_outputCharacteristic;
  }
  if (!both) close();
  return both;
}

void BLEPort::close() {
  bool connecting;
  std::shared_ptr<CBPeripheral> peripheral;
  std::uint64_t timeoutSec;
  {
    // The state is copied and the lock released, because the wait below needs the callbacks and
    // they need the lock.
    std::lock_guard<std::mutex> g(mutex_);
    connecting = p_isConnecting;
    peripheral = p_peripheral;
    timeoutSec = p_timeoutSec;
  }
  if (!connecting && !peripheral) return;
  if (connecting && peripheral) {
    // Read before cancelling: only an established link is waited for, while a connection still
    // being made is cancelled without a wait.
    const bool wasConnected = connected();
    arm(kDisconnect);
    p_centralManager->cancelPeripheralConnection(peripheral);
    if (wasConnected) {
      const TimeOfDay start = timeOfDay();
      // The disconnect callback normally ends this wait. The loop after it watches the
      // peripheral's own state, measured from the same start, so both together are bounded by the
      // time-out.
      waitUntil(secondsFromNow(timeoutSec));
      while (connected() && wholeSecondsSince(start) <= timeoutSec) platform::sleepFor(std::chrono::milliseconds(100));
    }
  }
  {
    std::lock_guard<std::mutex> g(mutex_);
    p_isConnecting = false;
    // From here on connected returns false and sendData returns -1 until the next open.
    p_peripheral.reset();
    p_inputCharacteristic.reset();
    p_outputCharacteristic.reset();
  }
  platform::sleepFor(std::chrono::milliseconds(100));
}

bool BLEPort::connected() {
  auto peripheral = currentPeripheral();
  if (!peripheral) return false;
  // Gives the calling thread's run loop one turn before the state is read. The mutex must not be
  // held by the caller, as currentPeripheral locks it.
  platform::RunLoop::current()->runOnce();
  return peripheral->state() == platform::CBPeripheralState::Connected;
}

// --- Bytes -----------------------------------------------------------------------

long BLEPort::sendData(const std::uint8_t* bytes, std::size_t length, PortError* error) {
  // Returns the full length or -1. After a failure some chunks may already have reached the
  // printer, and the result does not tell how many.
  if (!connected()) return -1;
  std::shared_ptr<CBPeripheral> peripheral;
  std::shared_ptr<CBCharacteristic> output;
  std::uint64_t timeoutSec;
  {
    std::lock_guard<std::mutex> g(mutex_);
    // Cleared so that a time-out below hands out only an error reported since this send began.
    lastError_.reset();
    peripheral = p_peripheral;
    output = p_outputCharacteristic;
    timeoutSec = p_timeoutSec;
  }
  if (!peripheral || !output) return -1;
  // 250 bytes go out as 100, 100 and 50, each confirmed before the next. A length of 0 writes
  // nothing and returns 0.
  for (std::size_t at = 0; at < length; at += kChunk) {
    const std::size_t n = std::min(kChunk, length - at);
    arm(kWrite);
    peripheral->writeValue(Bytes(bytes + at, bytes + at + n), output, platform::CBCharacteristicWriteType::WithResponse);
    // Every chunk gets the full time-out anew, so three chunks at 10 seconds may take up to 30.
    Outcome confirmed = waitUntil(secondsFromNow(timeoutSec));
    if (!confirmed.answered) {
      std::lock_guard<std::mutex> g(mutex_);
      // Its confirmation may still come; it must not confirm the next write.
      ++p_semaphore.owedConfirmations;
      handOut(lastError_, error);
      return -1;
    }
    if (confirmed.error) {
      handOut(confirmed.error, error);
      return -1;
    }
    // A disconnection without an error also answers the wait, so the link is checked before the
    // chunk counts as sent.
    if (!connected()) return -1;
  }
  std::lock_guard<std::mutex> g(mutex_);
  lastError_.reset();
  return static_cast<long>(length);
}

Bytes BLEPort::receiveDataWithError(PortError* error) {
  std::lock_guard<std::mutex> g(mutex_);
  Bytes taken;
  // The swap empties the shared buffer, so each byte is handed out once.
  taken.swap(p_receiveBuffer);
  // Unlike handOut this always writes: without a last error the caller gets a default PortError.
  // The stored error is kept.
  if (error) *error = lastError_ ? PortError{lastError_->code, lastError_->localizedDescription} : PortError{};
  return taken;
}

void BLEPort::takeReceived(Bytes& held) {
  std::lock_guard<std::mutex> g(mutex_);
  // Appended behind what the caller already holds, so a reply split over several notifications
  // comes together again.
  held.insert(held.end(), p_receiveBuffer.begin(), p_receiveBuffer.end());
  p_receiveBuffer.clear();
}

bool BLEPort::takeStatusBlock(const Bytes& held, VuvaPrinterStatus_2* status) {
  const auto block = findStatusBlock(held.data(), held.size());
  if (!block) return false;
  // Length and bytes are cut to the capacity of raw and must be in place before BuildParsedStatus,
  // which gets nothing but the status itself. The held bytes are not consumed.
  status->rawLength = static_cast<std::uint32_t>(std::min<std::size_t>(block->length, kStatusRawCapacity));
  std::memcpy(status->raw, held.data() + block->offset, status->rawLength);
  BuildParsedStatus(status);
  return true;
}

// --- Status and the checked block ---------------------------------------------

bool BLEPort::getParsedStatus(VuvaPrinterStatus_2* status, std::uint32_t timeoutSec, bool sendCommands) {
  // Old bytes are dropped before the request so that an earlier status is not taken for the
  // answer. With false, the caller has already sent the commands that bring a status.
  if (sendCommands) {
    {
      std::lock_guard<std::mutex> g(mutex_);
      p_receiveBuffer.clear();
    }
    if (sendData(kStatusRequest, nullptr) < 1) return false;
  }
  const TimeOfDay start = timeOfDay();
  Bytes held;
  for (;;) {
    // The bytes are looked at before the time and the link, so a block that arrived just before
    // either failed is still used.
    takeReceived(held);
    if (takeStatusBlock(held, status)) return true;
    keepUnfinished(held, false);
    if (wholeSecondsSince(start) > timeoutSec) return false;
    if (!connected()) return false;
    platform::sleepFor(kPoll);
  }
}

bool BLEPort::beginCheckedBlock(VuvaPrinterStatus_2* status) {
  {
    std::lock_guard<std::mutex> g(mutex_);
    p_receiveBuffer.clear();
  }
  // All 29 bytes must be confirmed. The buffer was cleared before sending, so the status block
  // read next is not one left from earlier.
  if (sendData(kBeginCommands, nullptr) != static_cast<long>(kBeginCommands.size())) return false;
  return getParsedStatus(status, 10, false);
}

bool BLEPort::endCheckedBlock(VuvaPrinterStatus_2* status, std::uint32_t timeoutMillis) {
  (void)timeoutMillis;
  // Cut to whole seconds: 10500 gives 10. The getter takes the lock itself, so it must not be held
  // here.
  const std::uint64_t limit = endCheckedBlockTimeoutMillis() / 1000U;
  if (sendData(kEndCommands, nullptr) < 1) return false;
  const TimeOfDay start = timeOfDay();
  Bytes held;
  for (;;) {
    takeReceived(held);
    // A lone 7-byte block is not taken: the end looks once 8 bytes are held.
    if (held.size() >= sizeof kPrintEndCounterReply) {
      if (takeStatusBlock(held, status)) return true;
      if (containsPrintEndCounter(held.data(), held.size())) {
        // The counter confirms the job, whatever the fresh status read gives.
        getParsedStatus(status, 10, true);
        return true;
      }
      // The flag also keeps the start of a counter reply, which may be finished by the next
      // notification.
      keepUnfinished(held, true);
    }
    if (wholeSecondsSince(start) > limit) return false;
    if (!connected()) return false;
    platform::sleepFor(kPoll);
  }
}

bool BLEPort::retrieveFirmwareInformation() {
  if (sendData(kFirmwareRequest, nullptr) < 1) return false;
  const TimeOfDay start = timeOfDay();
  std::uint64_t timeoutSec;
  {
    std::lock_guard<std::mutex> g(mutex_);
    timeoutSec = p_timeoutSec;
  }
  Bytes held;
  for (;;) {
    takeReceived(held);
    unsigned at = 0, length = 0;
    // Zero means that a complete reply was found, with at and length marking its text. The held
    // bytes are not trimmed between rounds, so the parser sees everything gathered so far.
    if (parseFirmwareInfo(held.data(), static_cast<long>(held.size()), &at, &length) == 0) {
      std::lock_guard<std::mutex> g(mutex_);
      firmwareInformation_ = asciiText(held.data() + at, length);
      return true;
    }
    if (wholeSecondsSince(start) > timeoutSec) return false;
    platform::sleepFor(kPoll);
  }
}

std::string BLEPort::firmwareInformation() const {
  std::lock_guard<std::mutex> g(mutex_);
  return firmwareInformation_;
}

std::uint64_t BLEPort::endCheckedBlockTimeoutMillis() const {
  std::lock_guard<std::mutex> g(mutex_);
  return endCheckedBlockTimeoutMillis_;
}

void BLEPort::setEndCheckedBlockTimeoutMillis(std::uint32_t millis) {
  std::lock_guard<std::mutex> g(mutex_);
  endCheckedBlockTimeoutMillis_ = millis;
}

std::optional<PortError> BLEPort::lastError() const {
  std::lock_guard<std::mutex> g(mutex_);
  if (!lastError_) return std::nullopt;
  return PortError{lastError_->code, lastError_->localizedDescription};
}

// --- Callbacks (on the port's queue) ---------------------------------------------

void BLEPort::centralManagerDidUpdateState(CBCentralManager& central) {
  // Other states send no signal, so waitForPoweredOn sleeps on until power comes or its deadline
  // passes.
  if (central.state() != CBManagerState::PoweredOn) return;
  std::lock_guard<std::mutex> g(mutex_);
  signal(kState, std::nullopt);
}

void BLEPort::centralManager(CBCentralManager&, platform::DidDiscoverPeripheral,
                             const std::shared_ptr<CBPeripheral>& peripheral,
                             const platform::CBAdvertisementData& advertisementData, long) {
  std::optional<Bytes> data;
  auto m = advertisementData.find(platform::CBAdvertisementDataManufacturerDataKey);
  if (m != advertisementData.end()) data = m->second;
  const std::string name = peripheral->name().value_or("");
  // Parsed before the lock is taken; devices whose advertisement is not a printer's are ignored.
  auto printer = parsePrinterAdvertisement(name, data);
  if (!printer) return;
  std::lock_guard<std::mutex> g(mutex_);
  if (!scanning_) return;
  if (p_targetName) {
    // The target may be a name, which must match exactly, or a MAC address, where upper and lower
    // case are equal.
    if (name == *p_targetName || equalsIgnoringCase(printer->macAddress, *p_targetName)) {
      p_peripheral = peripheral;
      signal(kFound, std::nullopt);
    }
  } else {
    p_discoveredPeripherals.emplace_back(printer->portName, printer->macAddress, printer->modelName);
  }
}

void BLEPort::centralManager(CBCentralManager&, platform::DidConnectPeripheral, const std::shared_ptr<CBPeripheral>&) {
  std::lock_guard<std::mutex> g(mutex_);
  lastError_.reset();
  signal(kConnect, std::nullopt);
}

void BLEPort::centralManager(CBCentralManager&, platform::DidFailToConnectPeripheral,
                             const std::shared_ptr<CBPeripheral>&, const CBErrorRef& error) {
  std::lock_guard<std::mutex> g(mutex_);
  lastError_ = error;
  // A failure gives the same answer as a success, so the open wakes at once and tells them apart
  // by the error.
  signal(kConnect, error);
}

void BLEPort::centralManager(CBCentralManager&, platform::DidDisconnectPeripheral,
                             const std::shared_ptr<CBPeripheral>&, const CBErrorRef& error) {
  std::lock_guard<std::mutex> g(mutex_);
  lastError_ = error;
  // No confirmation comes over a link that is gone.
  p_semaphore.owedConfirmations = 0;
  // Every arm includes this answer, so whichever step is waiting ends now instead of at its
  // deadline.
  signal(kDisconnect, error);
}

void BLEPort::peripheral(CBPeripheral&, platform::DidDiscoverServices, const CBErrorRef& error) {
  std::lock_guard<std::mutex> g(mutex_);
  lastError_ = error;
  signal(kServices, error);
}

void BLEPort::peripheral(CBPeripheral&, platform::DidDiscoverCharacteristicsForService,
                         const std::shared_ptr<platform::CBService>&, const CBErrorRef& error) {
  std::lock_guard<std::mutex> g(mutex_);
  lastError_ = error;
  signal(kCharacteristics, error);
}

void BLEPort::peripheral(CBPeripheral&, platform::DidUpdateNotificationStateForCharacteristic,
                         const std::shared_ptr<CBCharacteristic>&, const CBErrorRef& error) {
  std::lock_guard<std::mutex> g(mutex_);
  lastError_ = error;
  signal(kNotify, error);
}

void BLEPort::peripheral(CBPeripheral&, platform::DidWriteValueForCharacteristic,
                         const std::shared_ptr<CBCharacteristic>&, const CBErrorRef& error) {
  std::lock_guard<std::mutex> g(mutex_);
  // If one write timed out, the count is 1: the next confirmation is dropped here and only the one
  // after it confirms the newer write. This relies on confirmations coming in the order of the
  // writes.
  if (p_semaphore.owedConfirmations > 0) {
    // The late confirmation of a write that already failed.
    --p_semaphore.owedConfirmations;
    return;
  }
  lastError_ = error;
  signal(kWrite, error);
}

void BLEPort::peripheral(CBPeripheral&, platform::DidUpdateValueForCharacteristic,
                         const std::shared_ptr<CBCharacteristic>& characteristic, const CBErrorRef& error) {
  auto value = characteristic->value();
  std::lock_guard<std::mutex> g(mutex_);
  // Nothing is signalled for received bytes; the readers poll the buffer every 200 milliseconds.
  // Appending keeps the order of arrival, which the parsers need.
  if (value) p_receiveBuffer.insert(p_receiveBuffer.end(), value->begin(), value->end());
  lastError_ = error;
}

}  // namespace printer
