/*
 * Drives the AT-command Bluetooth module over a port taken from DAZera. open escapes the module
 * into AT mode; after that, queries, changes and the return to data mode go through command or
 * writeCommand, which clear stale input, send one line and wait for its reply.
 * loadSettingWithUpdateSetting fills the inherited copy from the module, and apply checks the copy
 * and then writes it setting by setting. Both refuse to run before open. close ends the session by
 * asking for data mode before it releases the port.
 */
#include "printer/ioport/bluetooth_settings/connectblue_bluetooth_manager.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

#include "platform/clock.h"
#include "platform/log.h"
#include "printer/ioport/accessory/external_accessory_port.h"
#include "printer/ioport/bluetooth_settings/connectblue_replies.h"
#include "printer/ioport/bluetooth_settings/vuva_module_protocol.h"
#include "printer/ioport/facade/da_zera.h"
#include "printer/ioport/port_exception.h"
#include "printer/ioport/printer_status.h"

namespace printer {

namespace {

constexpr int kCommandMillis = 10000;
// The reply of one command is gathered in this much room.
constexpr std::size_t kReplyRoom = 512;
// Reads that clear what waits before a command; a module that keeps talking
// past them is left to the reply's own search.
constexpr int kDiscardReads = 8;

// The wire digit does not follow BluetoothSecurityType: SSP is 1 there but '4' on the wire. The
// lookups by type, code and digit all search this table, so a new security type needs its row
// here.
constexpr std::array<ConnectBlueSecurity, 3> kSecurity = {{
    {BluetoothSecurityType::Disable, ConnectBlueSecurityCode::Disable, '1'},
    {BluetoothSecurityType::SSP, ConnectBlueSecurityCode::SSP, '4'},
    {BluetoothSecurityType::PINCode, ConnectBlueSecurityCode::PINCode, '2'},
}};

template <typename Match>
std::optional<ConnectBlueSecurity> securityRow(Match match) {
  const auto it = std::find_if(kSecurity.begin(), kSecurity.end(), match);
  if (it == kSecurity.end()) return std::nullopt;
  return *it;
}

bool usesPairing(BluetoothSecurityType s) {
  return s == BluetoothSecurityType::SSP || s == BluetoothSecurityType::PINCode;
}

void sleepSeconds(double s) {
  platform::sleepFor(std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(s)));
}

bool allowedBytes(const std::string& text, bool nameSet) {
  return std::all_of(text.begin(), text.end(), [&](char c) {
    const auto b = static_cast<unsigned char>(c);
    // strchr also finds the terminating zero of the list, so without this test a zero byte would
    // count as allowed.
    if (b >= 0x80 || b == 0) return false;
    if (c == '\n') return true;
    return std::strchr(nameSet ? kModuleNameChars : kModulePinChars, c) != nullptr;
  });
}

}  // namespace

std::optional<ConnectBlueSecurity> connectBlueSecurityOf(BluetoothSecurityType type) {
  return securityRow([&](const ConnectBlueSecurity& r) { return r.type == type; });
}
std::optional<ConnectBlueSecurity> connectBlueSecurityOf(ConnectBlueSecurityCode code) {
  return securityRow([&](const ConnectBlueSecurity& r) { return r.code == code; });
}
std::optional<ConnectBlueSecurity> connectBlueSecurityOfWire(char wire) {
  return securityRow([&](const ConnectBlueSecurity& r) { return r.wire == wire; });
}

CONNECTBLUEBluetoothManager::CONNECTBLUEBluetoothManager(std::string portName)
    : BluetoothSettingCopy(std::move(portName), kDefaultName, BluetoothSettingCapability::Supported) {}

CONNECTBLUEBluetoothManager::~CONNECTBLUEBluetoothManager() {
  if (p_port) close();
}

BluetoothSecurityType CONNECTBLUEBluetoothManager::security() const {
  std::lock_guard<std::mutex> g(setterLock_);
  return security_;
}

void CONNECTBLUEBluetoothManager::setSecurity(BluetoothSecurityType security) {
  std::lock_guard<std::mutex> g(setterLock_);
  security_ = security;
  // SSP and PIN code turn the pairing permission on. Going back to Disable leaves it as it was, so
  // it stays on until setPairingPermission clears it.
  if (usesPairing(security)) pairingPermission_ = true;
}

bool CONNECTBLUEBluetoothManager::pairingPermission() const {
  std::lock_guard<std::mutex> g(setterLock_);
  return pairingPermission_;
}

void CONNECTBLUEBluetoothManager::setPairingPermission(bool on) {
  std::lock_guard<std::mutex> g(setterLock_);
  // Reads security_ directly, since security() would lock setterLock_ a second time on this
  // thread. With SSP or PIN code set, a request for off is ignored.
  pairingPermission_ = usesPairing(security_) ? true : on;
}

// --- The port ------------------------------------------------------------------

bool CONNECTBLUEBluetoothManager::connectToPrinter(const std::string& portName) {
  p_port = DAZera::getPort(portName, std::string(), 10000);
  if (!p_port) {
    platform::log("getPort failure.");
    return false;
  }
  return true;
}

// Returns -1 without a port, 0 when disconnected or given nothing, and otherwise the bytes
// written, which may be fewer than asked. Callers therefore compare the result with the full
// length to tell success.
int CONNECTBLUEBluetoothManager::writeAndRetryData(const std::uint8_t* data, int length, int timeout) {
  if (!p_port) return -1;
  auto connected = [&] {
    try {
      return p_port->connected();
    } catch (...) {
      return false;
    }
  };
  if (!connected()) {
    platform::log("Bluetooth Device is not connected.");
    return 0;
  }
  if (data == nullptr || length <= 0) return 0;
  const auto size = static_cast<std::size_t>(length);
  // The limit counts whole seconds: 10000 gives 10, while anything below 1000 gives 0 and so
  // allows a single write attempt.
  const auto limitSeconds = static_cast<std::uint32_t>(std::max(timeout, 0) / 1000);
  const TimeOfDay start = timeOfDay();
  std::size_t written = 0;
  for (;;) {
    try {
      // written is both the offset into data and the running total, so each pass sends only the
      // rest: with 3 of 10 bytes gone, the next call gets offset 3 and size 7.
      written += p_port->writePort(data, size, static_cast<std::uint32_t>(written),
                                   static_cast<std::uint32_t>(size - written));
    } catch (const PortException&) {
      return static_cast<int>(written);
    }
    if (written >= size || wholeSecondsSince(start) >= limitSeconds) return static_cast<int>(written);
    platform::sleepFor(std::chrono::microseconds(200));
    if (!connected()) {
      platform::log("Bluetooth Device is not connected.");
      return static_cast<int>(written);
    }
  }
}

// Removes bytes left from an earlier command, so that a late reply is not taken for the answer to
// the next one. It stops at the first empty read, at a failed read, or after 8 reads of up to 512
// bytes, 4096 in all.
void CONNECTBLUEBluetoothManager::discardWaiting() {
  std::uint8_t sink[kReplyRoom];
  try {
    for (int i = 0; i < kDiscardReads; ++i) {
      if (p_port->readPort(sink, sizeof sink, 0, sizeof sink) == 0) return;
    }
  } catch (const PortException&) {
  }
}

std::optional<std::string> CONNECTBLUEBluetoothManager::getPrinterResponseWithSettingTitle(
    const std::optional<std::string>& title, int settingLength, int timeoutMillis) {
  if (!p_port) return std::nullopt;
  const double limit = timeoutMillis < 1000 ? 1.0 : static_cast<double>(timeoutMillis / 1000);
  const platform::TimePoint start = platform::now();
  std::uint8_t reply[kReplyRoom];
  std::size_t gathered = 0;
  for (;;) {
    try {
      // New bytes go after the earlier ones and the search below runs over all of them, so a reply
      // that arrives in pieces is found once its last piece is in. A read that throws
      // PortException adds nothing, and the loop goes on until the limit.
      gathered += p_port->readPort(reply, sizeof reply, static_cast<std::uint32_t>(gathered),
                                   static_cast<std::uint32_t>(kReplyRoom - gathered));
    } catch (const PortException&) {
    }
    ModuleReply r = searchModuleReply(std::string_view(reinterpret_cast<const char*>(reply), gathered), title,
                                      settingLength);
    // Without the title, or short of what was asked, it is no answer.
    if (r.complete) return std::move(r.answer);
    if (std::chrono::duration<double>(platform::now() - start).count() > limit) {
      platform::log("timeout occurred.");
      return std::nullopt;
    }
    platform::sleepFor(std::chrono::milliseconds(200));
  }
}

bool CONNECTBLUEBluetoothManager::enterATMode() {
  if (!p_port) return false;
  // The pauses before and after the escape keep it apart from the commands around it. Writing it
  // proves nothing by itself; only a reply that begins with the queried title shows that the
  // module takes commands.
  sleepSeconds(1.0);
  const std::string escape = "///";
  if (writeAndRetryData(reinterpret_cast<const std::uint8_t*>(escape.data()), 3,
                        static_cast<int>(p_port->timeoutMillis())) != 3) {
    return false;
  }
  sleepSeconds(2.0);
  const std::optional<std::string> r = command("AT*AILBA?\r", std::string("*AILBA:"), 12);
  return r && r->rfind("*AILBA:", 0) == 0;
}

std::optional<std::string> CONNECTBLUEBluetoothManager::command(const std::string& line,
                                                                const std::optional<std::string>& title,
                                                                int settingLength) {
  if (!p_port) return std::nullopt;
  discardWaiting();
  const int n = writeAndRetryData(reinterpret_cast<const std::uint8_t*>(line.data()), static_cast<int>(line.size()),
                                  kCommandMillis);
  if (n != static_cast<int>(line.size())) return std::nullopt;
  return getPrinterResponseWithSettingTitle(title, settingLength, kCommandMillis);
}

bool CONNECTBLUEBluetoothManager::writeCommand(const std::string& line, bool* sent) {
  // sent tells two kinds of failure apart: false when the line did not go out whole, true when it
  // did but the reply was missing or was not kModuleOK.
  if (sent != nullptr) *sent = false;
  if (!p_port) return false;
  discardWaiting();
  const int n = writeAndRetryData(reinterpret_cast<const std::uint8_t*>(line.data()), static_cast<int>(line.size()),
                                  kCommandMillis);
  if (n != static_cast<int>(line.size())) return false;
  if (sent != nullptr) *sent = true;
  const std::optional<std::string> r = getPrinterResponseWithSettingTitle(std::nullopt, 0, kCommandMillis);
  return r && *r == kModuleOK;
}

// --- Reads -----------------------------------------------------------------------

bool CONNECTBLUEBluetoothManager::getDeviceName(std::string& name) {
  // This getter and those after it write their out parameter only on success, so a failed read
  // leaves the caller's value alone.
  const auto r = command("AT*AGLN?\r", std::string("*AGLN:"), 0);
  const auto quoted = r ? moduleNameOf(*r, "*AGLN:") : std::nullopt;
  if (!quoted) return false;
  name = *quoted;
  return true;
}

std::optional<std::string> CONNECTBLUEBluetoothManager::currentIAPValue() {
  const auto r = command("AT*ADIPS?\r", std::string("*ADIPS:"), 0);
  return r ? replyValue(*r, "*ADIPS:") : std::nullopt;
}

bool CONNECTBLUEBluetoothManager::getiAPName(std::string& name) {
  const auto value = currentIAPValue();
  if (!value) return false;
  const auto quoted = quotedText(*value);
  if (!quoted) return false;
  name = *quoted;
  return true;
}

bool CONNECTBLUEBluetoothManager::getAutoConnectionSetting(bool& on) {
  const auto profile = command("AT*ADDCP?\r", std::string("*ADDCP:"), 3);
  if (!profile) return false;
  const auto peers = command("AT*ADNRP?\r", std::string("*ADNRP:"), 1);
  if (!peers) return false;
  const auto value = moduleAutoConnectionOf(*profile, *peers);
  if (!value) return false;
  on = *value;
  return true;
}

bool CONNECTBLUEBluetoothManager::getSecuritySetting(ConnectBlueSecurityCode& code) {
  const auto r = command("AT*AGSM?\r", std::string("*AGSM:"), 1);
  const auto wire = r ? moduleSecurityOf(*r) : std::nullopt;
  const auto row = wire ? connectBlueSecurityOfWire(*wire) : std::nullopt;
  if (!row) return false;
  code = row->code;
  return true;
}

bool CONNECTBLUEBluetoothManager::getPairingPermissionSetting(bool& on) {
  const auto r = command("AT*AGPM?\r", std::string("*AGPM:"), 3);
  const auto value = r ? modulePairingOf(*r) : std::nullopt;
  if (!value) return false;
  on = *value;
  return true;
}

// --- Writes ----------------------------------------------------------------------

bool CONNECTBLUEBluetoothManager::changeDeviceName(const std::string& name) {
  if (name.empty() || name.size() > 16) return false;
  return writeCommand("AT*AGLN=\"" + name + "\",1\r");
}

bool CONNECTBLUEBluetoothManager::changeiAPName(const std::string& name) {
  // The module's value goes on after the name: only the quoted name changes.
  const auto value = currentIAPValue();
  if (!value) return false;
  const auto open = value->find('"');
  // close is npos when either quote is missing, so one test covers both. With a value of "Old",7
  // and the name New, the tail ,7 is kept and the line becomes AT*ADIPS="New",7,1.
  const auto close = open == std::string::npos ? open : value->find('"', open + 1);
  if (close == std::string::npos) return false;
  return writeCommand("AT*ADIPS=\"" + name + "\"" + value->substr(close + 1) + ",1\r");
}

bool CONNECTBLUEBluetoothManager::changeAutoConnectionSetting(bool on) {
  struct Step {
    std::string line;
    const char* what;
  };
  // Three module settings make up this one switch. They are sent in this order with a second's
  // pause between them, and the first failure stops the rest without undoing the steps already
  // confirmed.
  const Step steps[] = {
      {std::string("AT*ADDCP=") + (on ? "0" : "255") + ",1\r", "Set Default Client Profile: "},
      {std::string("AT*ADNRP=") + (on ? "1" : "0") + ",1\r", "Set No Of Remote Peers : "},
      {on ? "AT*ADWDRP=0,0012F3112233,2,1,\"\",1\r" : "AT*ADWDRP=0,000000000000,0,0,\"\",1\r",
       "Set Default Remote Peers : "},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    bool sent = false;
    if (!writeCommand(steps[i].line, &sent)) {
      platform::log(std::string(steps[i].what) + (sent ? "Check failure." : "Set failure."));
      return false;
    }
    if (i + 1 < std::size(steps)) sleepSeconds(1.0);
  }
  return true;
}

bool CONNECTBLUEBluetoothManager::changeSecuritySetting(ConnectBlueSecurityCode code) {
  const auto row = connectBlueSecurityOf(code);
  if (!row) return false;
  return writeCommand(std::string("AT*AGSM=") + row->wire + ",1\r");
}

bool CONNECTBLUEBluetoothManager::changePairingPermissionSetting(bool on) {
  const auto r = command(std::string("AT*AGPM=") + (on ? "2" : "1") + ",1\r", std::nullopt, 0);
  platform::log(r ? *r : std::string("(null)"));
  if (!r || *r != kModuleOK) {
    platform::log("Set Pairing Permission: Failure.");
    return false;
  }
  return true;
}

bool CONNECTBLUEBluetoothManager::changePinCode(const std::string& code) {
  if (code.empty() || code.size() > 16) return false;
  return writeCommand("AT*AGFP=\"" + code + "\",1\r");
}

bool CONNECTBLUEBluetoothManager::changeToDataMode() { return writeCommand("AT*ADDM\r"); }

// --- The protocol ----------------------------------------------------------------

bool CONNECTBLUEBluetoothManager::open() {
  if (opened_) return true;
  if (!connectToPrinter(portName_)) return false;
  if (enterATMode()) {
    opened_ = true;
    return true;
  }
  // The port is already held here, so a failed entry into AT mode has to go through close to
  // release it.
  close();
  return false;
}

void CONNECTBLUEBluetoothManager::close() {
  if (p_port) {
    // The mode change needs the port, so it comes before the release. Its failure is only logged,
    // because the port has to be given back either way.
    if (!changeToDataMode()) platform::log("changeToDataMode returned NO.");
    DAZera::releasePort(p_port);
  }
  opened_ = false;
}

bool CONNECTBLUEBluetoothManager::loadSettingWithUpdateSetting(bool) {
  if (!opened_) return false;
  // Any failed read closes the manager, so the caller must open it again before another try.
  // Values read before the failure stay in the copy.
  auto failed = [&] {
    close();
    return false;
  };
  std::string name;
  if (!getDeviceName(name)) return failed();
  deviceName_ = name;
  if (!getiAPName(name)) return failed();
  iOSPortName_ = name;
  bool on = false;
  if (!getAutoConnectionSetting(on)) return failed();
  autoConnect_ = on;
  ConnectBlueSecurityCode code{};
  if (!getSecuritySetting(code)) return failed();
  // The code came from a table row, so this lookup cannot be empty. Security is stored before the
  // pairing permission because setPairingPermission judges by it: with SSP read, a module answer
  // of off is still held as on.
  setSecurity(connectBlueSecurityOf(code)->type);
  if (!getPairingPermissionSetting(on)) return failed();
  setPairingPermission(on);
  return true;
}

bool CONNECTBLUEBluetoothManager::apply() {
  if (!opened_) return false;
  const BluetoothSecurityType security = this->security();
  // The whole copy is checked before the first write, so a value refused here leaves the module
  // untouched. Later writes are not undone: a failure at the security step leaves both names and
  // auto connect already changed.
  if (!validateDeviceName(deviceName_, nullptr) || !validateIOSPortName(iOSPortName_, nullptr) ||
      !validateAutoConnect(autoConnect_, nullptr) || !validateSecurity(security, nullptr) ||
      !validatePinCode(pinCode_, nullptr)) {
    return false;
  }
  if (!changeDeviceName(deviceName_)) return false;
  if (!changeiAPName(iOSPortName_)) return false;
  if (!changeAutoConnectionSetting(autoConnect_)) return false;
  const auto row = connectBlueSecurityOf(security);
  if (!row || !changeSecuritySetting(row->code)) return false;
  if (!changePairingPermissionSetting(pairingPermission())) return false;
  // The load reads no PIN code, so pinCode_ stays empty until a caller sets one; while it is empty
  // no PIN command is sent.
  if (pinCode_ && !changePinCode(*pinCode_)) return false;
  return true;
}

// --- Validators ------------------------------------------------------------------

bool CONNECTBLUEBluetoothManager::validateNameChars(const std::string& text) { return allowedBytes(text, true); }

bool CONNECTBLUEBluetoothManager::validatePinCodeChars(const std::string& text) { return allowedBytes(text, false); }

bool CONNECTBLUEBluetoothManager::validateDeviceName(const std::optional<std::string>& name, PortError*) const {
  return name && !name->empty() && name->size() <= 16 && validateNameChars(*name);
}

bool CONNECTBLUEBluetoothManager::validateIOSPortName(const std::optional<std::string>& name,
                                                      PortError* error) const {
  return validateDeviceName(name, error);
}

bool CONNECTBLUEBluetoothManager::validateAutoConnect(bool on, PortError*) const {
  // Auto connect and PIN code security exclude each other, and validateSecurity tests the same
  // pair from the other side. As autoConnect_ starts true, choosing PINCode alone makes apply fail
  // until auto connect is switched off.
  return !(on && security() == BluetoothSecurityType::PINCode);
}

bool CONNECTBLUEBluetoothManager::validateSecurity(BluetoothSecurityType security, PortError*) const {
  if (static_cast<std::int32_t>(security) > 2) return false;
  return !(autoConnect_ && security == BluetoothSecurityType::PINCode);
}

bool CONNECTBLUEBluetoothManager::validatePinCode(const std::optional<std::string>& code, PortError*) const {
  // Having no PIN code is valid, since apply then skips that step. One that is set needs 4 to 16
  // characters, so an empty string is refused.
  if (!code) return true;
  return code->size() >= 4 && code->size() <= 16 && validatePinCodeChars(*code);
}

std::string CONNECTBLUEBluetoothManager::description() const {
  std::string d = describedHead("CONNECTBLUEBluetoothManager");
  d += "\n  Auto connect: " + std::string(yesNo(autoConnect_));
  d += "\n  Security: " + securityTypeName(security()).value_or("");
  d += "\n  pairingPermission: " + std::string(yesNo(pairingPermission()));
  d += "\n  PIN Code: " + maskedPinCode(pinCode_);
  d += "\n}";
  return d;
}

}  // namespace printer
