/*
 * Opens a printer port from its name and settings, and carries each operation to the transport
 * that the open selected. getPort builds the object, open picks the kind of transport, and
 * dispatch later finds the matching steps from whichever transport pointer is set. The public
 * operations check their arguments, run the step and raise a PortException on failure; the
 * overloads with a PortError wrap them and report the failure in that object. The registry of open
 * Bluetooth names is shared by all ports under Lock, while the installed factories have a mutex of
 * their own.
 */
#include "printer/ioport/facade/da_zera.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <utility>

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/run_loop.h"
#include "printer/ioport/facade/port_dispatch.h"
#include "printer/ioport/facade/port_lock.h"
#include "printer/ioport/facade/transport_factories.h"
#include "printer/ioport/wifi_port.h"

namespace printer {

namespace {

// --- The registry's state ---------------------------------------------------

// The names of the open Bluetooth ports; made by the first claim, dropped
// when a teardown leaves it empty. Guarded by Lock.
std::optional<std::set<std::string>>& openBluetoothPortNames() {
  static std::optional<std::set<std::string>> names;
  return names;
}

std::mutex& factoriesMutex() {
  static std::mutex m;
  return m;
}
PortTransportFactories& installedFactories() {
  // Filled with the built-in set on first use. Callers must hold factoriesMutex.
  static PortTransportFactories factories = builtInTransportFactories();
  return factories;
}

// The line an empty factory slot logs.
void logUnavailable(PortTransportKind kind) {
  switch (kind) {
    case PortTransportKind::PortableBluetooth:
      return platform::log("Portable Bluetooth ports are not available");
    case PortTransportKind::BluetoothAccessory:
      return platform::log("Bluetooth accessory ports are not available");
    case PortTransportKind::USBAccessory:
      return platform::log("USB accessory ports are not available");
    case PortTransportKind::BluetoothLE:
      return platform::log("Bluetooth LE ports are not available");
    case PortTransportKind::Negotiated:
      return platform::log("Negotiated LAN ports are not available");
    case PortTransportKind::LanApi:
      // The LAN API is called directly and has no factory slot that could be empty.
      return;
  }
}

// Closes and frees a transport, if there is one, without letting an exception out. The destructor
// depends on that, since an exception leaving it would end the program.
template <typename Transport>
void closeQuietly(std::unique_ptr<Transport>& transport) {
  if (!transport) return;
  try {
    transport->close();
  } catch (...) {
    // A teardown goes on whatever the transport does.
  }
  transport.reset();
}

// The error forms: the raising form's result, or `failed` and the error
// object when it raised a PortException.
template <typename Result, typename Run>
Result orError(PortError* error, const char* description, Result failed, Run&& run) {
  // Only a PortException is turned into an error object; other exceptions pass through to the
  // caller. On success the error object is left untouched, so an old error in it stays there.
  try {
    return run();
  } catch (const PortException& e) {
    if (error != nullptr) *error = DAZera::composeErrorWithPortException(e, description, -1);
    return failed;
  }
}

bool outsideBuffer(std::size_t bufferLength, std::uint32_t offset, std::uint32_t size) {
  // The sum is made in 64 bits. In 32 bits an offset of 4294967295 and a size of 2 would wrap to 1
  // and seem to fit.
  return static_cast<std::uint64_t>(offset) + size > bufferLength;
}

// Gives a zero-length write from a null buffer a valid address to pass on.
const std::uint8_t kNoBytes[1] = {0};

}  // namespace

// --- Class operations ---------------------------------------------------------

std::string DAZera::LumbraVersion() { return "2.3.3"; }

std::optional<PortParameters> DAZera::parseParametersWithPortName(const std::optional<std::string>& portName,
                                                                  const std::optional<std::string>& portSetting) {
  std::optional<std::string_view> name;
  // The views point into the caller's strings and are used only during this call. A missing name
  // stays missing, while missing settings are parsed as empty text.
  if (portName) name = *portName;
  auto parameters = parsePortParameters(name, portSetting ? std::string_view(*portSetting) : std::string_view{});
  if (!parameters) platform::log("Unsupported Interface");
  return parameters;
}

PortError DAZera::composeErrorWithPortException(const PortException& exception, const std::string& description,
                                                long code) {
  PortError error;
  error.code = code;
  error.description = description;
  error.domain = kErrorDomain;
  error.failureReason = exception.reason();
  return error;
}

PortTransportFactories DAZera::transportFactories() {
  std::lock_guard<std::mutex> g(factoriesMutex());
  // Hands out a copy, so an open can run its factories without holding the mutex, and a later
  // replacement does not disturb it.
  return installedFactories();
}

PortTransportFactories DAZera::setTransportFactories(PortTransportFactories factories) {
  std::lock_guard<std::mutex> g(factoriesMutex());
  // Returns the former set, which lets a caller put it back. Ports that are already open keep
  // their transports.
  return std::exchange(installedFactories(), std::move(factories));
}

// --- Open and teardown --------------------------------------------------------

DAZera::DAZera(std::uint32_t ioTimeoutMillis) : m_ioTimeoutMillis(ioTimeoutMillis) {
  // Only the end timeout is raised to the minimum here; the I/O timeout stays as given, unlike in
  // the constructor below.
  setEndCheckedBlockTimeoutMillis(ioTimeoutMillis);
}

DAZera::DAZera(std::string portName, std::string portSettings, std::uint32_t timeoutMillis)
    : m_portName(std::move(portName)),
      m_portSettings(std::move(portSettings)),
      m_ioTimeoutMillis(std::max(timeoutMillis, kMinimumPortTimeoutMillis)) {
  setEndCheckedBlockTimeoutMillis(m_ioTimeoutMillis);
}

std::shared_ptr<DAZera> DAZera::getPort(const std::optional<std::string>& portName,
                                        const std::optional<std::string>& portSettings, std::uint32_t timeoutMillis) {
  // A failure of any kind, a missing name included, reaches the caller as a null pointer, since
  // the exceptions are swallowed below.
  if (!portName) return nullptr;
  try {
    std::shared_ptr<DAZera> port(new DAZera(*portName, portSettings.value_or(""), timeoutMillis));
    // A port that did not open is released here, and its teardown gives back
    // whatever the open had taken.
    return port->open(port);
  } catch (...) {
    return nullptr;
  }
}

// Empties the caller's pointer. The port is torn down only when no other owner is left.
void DAZera::releasePort(std::shared_ptr<DAZera>& port) { port.reset(); }

// Returns the port the caller should use: self, another object for a negotiated LAN port, or null.
// The caller must keep its own reference, because on failure the cleanup is left to the
// destructor.
std::shared_ptr<DAZera> DAZera::open(const std::shared_ptr<DAZera>& self) {
  const auto parameters = parseParametersWithPortName(m_portName, m_portSettings);
  if (!parameters) return nullptr;
  interfaceType_ = parameters->interfaceType;
  deviceType_ = parameters->deviceType;
  p_emulation = parameters->emulation;

  const PortTransportKind kind = choosePortTransport(*parameters, m_portSettings);
  const PortTransportFactories factories = transportFactories();
  switch (kind) {
    case PortTransportKind::Negotiated: {
      // The negotiated LAN port is a port of its own; this one is dropped.
      if (!factories.wiFiPort) {
        logUnavailable(kind);
        return nullptr;
      }
      const NegotiatedPortOptions options = negotiatedPortOptions(m_portName, m_portSettings);
      std::shared_ptr<DAZera> negotiated =
          factories.wiFiPort(options.address, m_ioTimeoutMillis, options.doNagle, options.doKeepAlive);
      // This path returns before the common assignment at the end, so the flag is set on the new
      // port here.
      if (negotiated) negotiated->checkedBlockSupport_ = true;
      return negotiated;
    }
    case PortTransportKind::LanApi:
      m_port = OpenPort(m_portName.c_str(), m_portSettings.c_str(), m_ioTimeoutMillis,
                        static_cast<std::uint32_t>(p_emulation));
      if (m_port == nullptr) return nullptr;
      // Takes over the end timeout the LAN handle really uses; the setter still applies the
      // minimum.
      setEndCheckedBlockTimeoutMillis(GetEndCheckedBlockTimeoutMillis(m_port));
      break;
    default: {
      // Claiming the name and opening the transport happen under one lock, the same one the
      // destructor takes, so an open and a teardown cannot interleave. The lock is given up before
      // getPort drops a failed port, whose destructor then takes it again.
      std::lock_guard<Lock> g(Lock::sharedManager());
      if (!openUnderLock(kind, factories)) return nullptr;
      break;
    }
  }
  checkedBlockSupport_ = true;
  return self;
}

// Claims the name of a Bluetooth port, then makes and opens the transport. The caller must hold
// Lock. After a false result a claimed name or an unopened transport may remain in the members,
// and the destructor gives them back.
bool DAZera::openUnderLock(PortTransportKind kind, const PortTransportFactories& factories) {
  if (interfaceType_ == PortInterfaceType::Bluetooth) {
    auto& names = openBluetoothPortNames();
    if (!names) names.emplace();
    // A name that is already open is refused. holdsBluetoothName_ is then still false, so tearing
    // down the refused port does not free the name of the port that owns it.
    if (!names->insert(m_portName).second) return false;
    holdsBluetoothName_ = true;
  }
  switch (kind) {
    case PortTransportKind::PortableBluetooth:
      // An empty slot leaves the switch and reaches the log line at the end, whereas a transport
      // that fails to open returns false without that line.
      if (!factories.wBluetoothPort) break;
      wBluetoothPort = factories.wBluetoothPort(m_portName, m_portSettings, m_ioTimeoutMillis);
      return wBluetoothPort && wBluetoothPort->open();
    case PortTransportKind::BluetoothAccessory:
    case PortTransportKind::USBAccessory: {
      const auto& factory = kind == PortTransportKind::USBAccessory ? factories.usbPort : factories.bluetoothPort;
      if (!factory) break;
      externalAccessoryPort =
          factory(m_portName, m_portSettings, m_ioTimeoutMillis, static_cast<int>(p_emulation));
      if (!externalAccessoryPort || !externalAccessoryPort->open()) return false;
      // Read after the open, so that the port starts with the value the opened session reports.
      setEndCheckedBlockTimeoutMillis(externalAccessoryPort->endCheckedBlockTimeoutMillis());
      return true;
    }
    case PortTransportKind::BluetoothLE: {
      if (!factories.blePort) break;
      p_blePort = factories.blePort();
      if (!p_blePort) return false;
      PortError error;
      // The first four characters of the port name are not part of the device name; a shorter port
      // name makes substr throw, which getPort catches. The division drops the rest, so 10500 ms
      // gives 10 s.
      if (!p_blePort->openWithName(m_portName.substr(4), m_ioTimeoutMillis / 1000, &error)) {
        closeQuietly(p_blePort);
        return false;
      }
      return true;
    }
    default:
      return false;
  }
  logUnavailable(kind);
  return false;
}

DAZera::~DAZera() {
  LanPortHandle* handle = nullptr;
  {
    std::lock_guard<Lock> g(Lock::sharedManager());
    auto& names = openBluetoothPortNames();
    // Only the port that claimed the name may remove it; a refused duplicate must leave the entry
    // alone.
    if (holdsBluetoothName_ && names) names->erase(m_portName);
    holdsBluetoothName_ = false;
    closeQuietly(wBluetoothPort);
    closeQuietly(externalAccessoryPort);
    closeQuietly(p_blePort);
    if (names && names->empty()) names.reset();
    // The handle is taken out under the lock but closed after it.
    handle = std::exchange(m_port, nullptr);
  }
  // The graceful close of a LAN connection waits for the printer; the
  // registry need not wait with it.
  if (handle != nullptr) ClosePort(handle);
}

// --- Operations ---------------------------------------------------------------

const DAZera::Dispatch& DAZera::dispatch() const {
  // openUnderLock sets at most one of these pointers, so the order of the tests does not decide
  // between transports. A port with none of them set uses the LAN steps.
  if (wBluetoothPort) return Dispatch::wBluetooth();
  if (externalAccessoryPort) return Dispatch::accessory();
  if (p_blePort) return Dispatch::ble();
  return Dispatch::lan();
}

std::uint32_t DAZera::writePort(const std::uint8_t* buffer, std::size_t bufferLength, std::uint32_t offset,
                                std::uint32_t size) {
  // A null buffer is accepted only with size 0. Such an empty write still goes to the transport,
  // while the reads below return 0 without asking it.
  if ((buffer == nullptr && size > 0) || outsideBuffer(bufferLength, offset, size)) {
    raisePortException(kWritePortFailed);
  }
  return dispatch().write(*this, buffer ? buffer + offset : kNoBytes, size);
}

std::uint32_t DAZera::readPort(std::uint8_t* buffer, std::size_t bufferLength, std::uint32_t offset,
                               std::uint32_t size) {
  if ((buffer == nullptr && size > 0) || outsideBuffer(bufferLength, offset, size)) {
    raisePortException(kReadPortFailed);
  }
  if (size == 0) return 0;
  return dispatch().read(*this, buffer + offset, size);
}

std::uint32_t DAZera::readPortWithin(std::uint8_t* buffer, std::size_t bufferLength, std::uint32_t offset,
                                     std::uint32_t size, std::uint32_t waitMillis) {
  if ((buffer == nullptr && size > 0) || outsideBuffer(bufferLength, offset, size)) {
    raisePortException(kReadPortFailed);
  }
  if (size == 0) return 0;
  return dispatch().readWithin(*this, buffer + offset, size, waitMillis);
}

void DAZera::getParsedStatus(void* status, std::uint32_t level) {
  if (status == nullptr) raisePortException(kGetParsedStatusFailed);
  // The transports fill one fixed record, and the conversion writes it in the layout that level
  // selects, so status must point to a structure of that level. When the step raises, the caller's
  // structure has not been touched.
  VuvaPrinterStatus_2 record{};
  dispatch().status(*this, &record);
  ConvertPrinterStatus2(&record, status, level);
}

bool DAZera::getOnlineStatus() { return dispatch().online(*this); }

FirmwareDictionary DAZera::getFirmwareInformation() { return firmwareDictionary(false); }

FirmwareDictionary DAZera::getFirmwareInformation2() { return firmwareDictionary(true); }

FirmwareDictionary DAZera::firmwareDictionary(bool second) {
  // The retrieve must come first: firmwareInformation only hands out the text the transport holds.
  if (!dispatch().retrieveFirmware(*this, second)) raisePortException(kGetFirmwareInformationFailed);
  const FirmwareNames names = deriveFirmwareNames(firmwareInformation(), dispatch().fixedPort(*this));
  // A name that could not be derived becomes empty text, so both keys are present for callers that
  // use at().
  return {{kModelNameKey, names.modelName.value_or("")}, {kFirmwareVersionKey, names.firmwareVersion.value_or("")}};
}

DipSwitchDictionary DAZera::getDipSwitchInformation() {
  FirmwareDictionary firmware;
  // A firmware failure is reported with the switch reason, so callers see the reason of the
  // operation they called.
  try {
    firmware = getFirmwareInformation();
  } catch (const PortException&) {
    raisePortException(kGetDipSwitchInformationFailed);
  }
  // Model and firmware are checked before the switches are asked for, so an unsupported printer is
  // reported as such and never gets the command.
  if (firmware[kModelNameKey].find("RA-VezIder") == std::string::npos) raisePortException(kModelNotSupported);
  if (firmware[kFirmwareVersionKey].find("1.0") != std::string::npos) raisePortException(kFirmwareNotSupported);
  if (!dispatch().retrieveDipSwitches(*this)) raisePortException(kGetDipSwitchInformationFailed);
  const auto texts = dipSwitchInformation();
  // The builder gets a null pointer when the transport has no texts; an empty result from it is
  // raised as a failure.
  auto dictionary = Util::generateDipSwitchInformation(texts ? &*texts : nullptr);
  if (!dictionary) raisePortException(kGetDipSwitchInformationFailed);
  return std::move(*dictionary);
}

void DAZera::beginCheckedBlock(void* status, std::uint32_t level) {
  if (status == nullptr) raisePortException(kBeginCheckedBlockFailed);
  VuvaPrinterStatus_2 record{};
  dispatch().begin(*this, &record);
  ConvertPrinterStatus2(&record, status, level);
}

void DAZera::endCheckedBlock(void* status, std::uint32_t level) {
  if (status == nullptr) raisePortException(kEndCheckedBlockFailed);
  VuvaPrinterStatus_2 record{};
  dispatch().end(*this, &record);
  ConvertPrinterStatus2(&record, status, level);
}

void DAZera::setEndCheckedBlockTimeoutMillis(std::uint32_t millis) {
  // Smaller values are raised to the minimum, so the getter may give more than was set.
  _endCheckedBlockTimeoutMillis = std::max(millis, kMinimumPortTimeoutMillis);
}

bool DAZera::disconnect() { return dispatch().disconnect(*this); }

bool DAZera::connected() {
  // The current run loop gets one turn first, so the answer is taken after the events it delivers.
  platform::RunLoop::current()->runOnce();
  return dispatch().connected(*this);
}

std::string DAZera::firmwareInformation() const { return dispatch().firmwareText(*this); }

std::optional<std::vector<Bytes>> DAZera::dipSwitchInformation() const { return dispatch().dipSwitchTexts(*this); }

// Derived afresh from the held text without asking the printer. Unlike the dictionary, it gives
// nothing rather than empty text when there is no name.
std::optional<std::string> DAZera::modelNameFromFirmwareInformation() const {
  return deriveFirmwareNames(firmwareInformation(), dispatch().fixedPort(*this)).modelName;
}

std::optional<std::string> DAZera::firmwareVersionFromFirmwareInformation() const {
  return deriveFirmwareNames(firmwareInformation(), dispatch().fixedPort(*this)).firmwareVersion;
}

// --- Error forms --------------------------------------------------------------

std::uint32_t DAZera::writePort(const std::uint8_t* buffer, std::size_t bufferLength, std::uint32_t offset,
                                std::uint32_t size, PortError* error) {
  // The lambda calls the overload without an error object. A result of 0 can mean a failure or
  // that nothing was written; only the error object tells them apart.
  return orError<std::uint32_t>(error, "WritePort : PortException", 0,
                                [&] { return writePort(buffer, bufferLength, offset, size); });
}

std::uint32_t DAZera::readPort(std::uint8_t* buffer, std::size_t bufferLength, std::uint32_t offset,
                               std::uint32_t size, PortError* error) {
  return orError<std::uint32_t>(error, "ReadPort : PortException", 0,
                                [&] { return readPort(buffer, bufferLength, offset, size); });
}

std::uint32_t DAZera::getParsedStatus(void* status, std::uint32_t level, PortError* error) {
  return orError<std::uint32_t>(error, "GetParsedStatus : PortException", 0, [&] {
    getParsedStatus(status, level);
    // The raising form returns nothing, so success is reported as 1 against the 0 of a failure.
    return 1U;
  });
}

std::uint32_t DAZera::getOnlineStatus(PortError* error) {
  // An offline printer and a failed query both give 0, but only the failure fills the error
  // object.
  return orError<std::uint32_t>(error, "GetOnlineStatus : PortException", 0,
                                [&] { return getOnlineStatus() ? 1U : 0U; });
}

std::optional<FirmwareDictionary> DAZera::getFirmwareInformation(PortError* error) {
  return orError<std::optional<FirmwareDictionary>>(error, "GetFirmwareInformation : PortException", std::nullopt,
                                                    [&] { return getFirmwareInformation(); });
}

std::optional<DipSwitchDictionary> DAZera::getDipSwitchInformation(PortError* error) {
  return orError<std::optional<DipSwitchDictionary>>(error, "GetDipSwitchInformation : PortException", std::nullopt,
                                                     [&] { return getDipSwitchInformation(); });
}

std::uint32_t DAZera::beginCheckedBlock(void* status, std::uint32_t level, PortError* error) {
  return orError<std::uint32_t>(error, "BeginCheckedBlock : PortException", 0, [&] {
    beginCheckedBlock(status, level);
    return 1U;
  });
}

std::uint32_t DAZera::endCheckedBlock(void* status, std::uint32_t level, PortError* error) {
  return orError<std::uint32_t>(error, "EndCheckedBlock : PortException", 0, [&] {
    endCheckedBlock(status, level);
    return 1U;
  });
}

// --- Shared steps of the transports --------------------------------------------

std::uint32_t DAZera::Dispatch::readWithin(DAZera& port, std::uint8_t* into, std::uint32_t size,
                                           std::uint32_t waitMillis) const {
  const platform::TimePoint deadline = platform::deadlineAfter(std::chrono::milliseconds(waitMillis));
  for (;;) {
    // Through the port's own read, which a port of its own kind overrides.
    const std::uint32_t n = port.readPort(into, size, 0, size);
    // The first bytes end the wait, even if fewer than size came. The test follows the read, so a
    // wait of 0 still reads once.
    if (n > 0 || platform::now() >= deadline) return n;
    // Pauses 200 ms, or less when the deadline is nearer. If the reads take no time, a wait of 500
    // ms reads at about 0, 200, 400 and 500 ms.
    platform::sleepUntil(std::min(deadline, platform::deadlineAfter(std::chrono::milliseconds(200))));
  }
}

bool DAZera::Dispatch::online(DAZera& port) const {
  VuvaPrinterStatus_2 status{};
  try {
    port.getParsedStatus(&status, 2);
  } catch (const PortException&) {
    // A status that could not be read is raised, not reported as offline.
    raisePortException(kGetOnlineStatusFailed);
  }
  return status.offline == 0;
}

// Copies what a transport received into the caller's buffer, which must have room for size bytes.
// No result counts as 0 bytes; with 5 bytes received and a size of 3, the first 3 are copied and 3
// is returned.
std::uint32_t DAZera::Dispatch::copyRead(const std::optional<Bytes>& got, std::uint8_t* into, std::uint32_t size) {
  if (!got) return 0;
  const std::size_t n = std::min<std::size_t>(got->size(), size);
  std::copy_n(got->begin(), n, into);
  return static_cast<std::uint32_t>(n);
}

}  // namespace printer
