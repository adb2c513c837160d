/*
 * Stands in for real Bluetooth, USB and BLE hardware, so that a test can dictate what a transport
 * answers and then inspect what it was asked. The test and the fakes hold the same Script through
 * a shared_ptr, which the factories copy into each transport they make. A result changed while a
 * port is open therefore takes effect on the next call, and calls from several transports land in
 * one list in the order they happened. Operations log themselves first and answer second, so a
 * failing call still leaves its entry. Plain getters such as firmwareInformation answer without an
 * entry. The script has no lock, so one thread at a time may use it.
 */
#pragma once
// Scripted stand-ins for the accessory, portable Bluetooth and Bluetooth LE
// transports. Each records every call the facade makes, by the interface's
// operation names, in one shared script, and answers from it; tests install
// them with ScopedTransportFactories.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "printer/ioport/facade/transport_factories.h"
#include "printer/ioport/port_exception.h"
#include "printer/ioport/port_transports.h"
#include "printer/ioport/search/port_info.h"

namespace facade_test {

using printer::Bytes;
using printer::VuvaPrinterStatus_2;

// The test fills in the answers before or between calls and reads calls and made afterwards.
// Nothing here is reset by the fakes, and only bleReceives is used up as it is read.
struct Script {
  std::vector<std::string> calls;
  // Results by operation name; an operation without one answers its default
  // (true, the whole count, 0 for the button security time-out).
  std::map<std::string, long long> results;
  // Copied whole into the caller's structure even when the operation is scripted to fail, so a
  // test can tell whether the facade looks at the result or only at the status.
  VuvaPrinterStatus_2 status{};
  std::string firmware = "RIV654 (RAD_O-001) Ver2.1a";
  // Starts as a present but empty value, which differs from nullopt. The same value answers each
  // session read, whereas bleReceives hands out its entries one by one.
  std::optional<Bytes> readBytes = Bytes{};
  std::vector<Bytes> bleReceives;  // one per receive, then nothing
  // One entry per switch byte: the digit character of the switch group, then the byte itself.
  std::vector<Bytes> dipTexts = {{0x31, 0x81}, {0x32, 0x00}};
  // Logged setter calls do not change this value; the test sets it to what the accessory should
  // report.
  std::uint32_t endTimeout = 0;     // the transport's end-checked-block time-out
  long long dataTimeoutSeconds = -1;
  // Thrown after the call is logged but before the status is copied, so the caller's status stays
  // as it was.
  std::optional<std::string> throwFromEnd;  // a PortException of the transport's own
  // Every made transport's constructor arguments, "factory(name,settings,ms,emulation)".
  std::vector<std::string> made;

  // The key is the bare operation name, without the arguments that the log shows: "write", not
  // "write(16)". A stored 0 counts as an answer; the fallback applies only when the key is absent.
  // Looking up with find keeps the method const and adds no entries.
  long long result(const std::string& op, long long fallback) const {
    const auto it = results.find(op);
    return it == results.end() ? fallback : it->second;
  }
  // Only 0 means failure, so a scripted -1 still reads as success.
  bool ok(const std::string& op) const { return result(op, 1) != 0; }
  void call(std::string what) { calls.push_back(std::move(what)); }
  // Makes the order of calls comparable as one string: an open and a 16-byte write give "open
  // write(16)", with no space at either end.
  std::string joined() const {
    std::string s;
    for (const auto& c : calls) s += (s.empty() ? "" : " ") + c;
    return s;
  }
};

// What the two session transports share: they open, write, read and report
// their status alike.
template <class Transport>
class FakeSession : public Transport {
 public:
  // The derived fakes inherit this constructor, so the script must be passed at creation and must
  // not be null.
  explicit FakeSession(std::shared_ptr<Script> s) : s_(std::move(s)) {}
  // The comma operator logs first and then yields the scripted answer; the one-line methods below
  // use the same form.
  bool open() override { return log("open"), s_->ok("open"); }
  void close() override { log("close"); }
  bool isConnected() override { return log("isConnected"), s_->ok("isConnected"); }
  // Only the length is recorded, not the bytes. Setting results["write"] to 5 makes a 16-byte
  // write report 5, which is how a short write is played.
  int write(const std::uint8_t*, std::size_t length) override {
    log("write(" + std::to_string(length) + ")");
    return static_cast<int>(s_->result("write", static_cast<long long>(length)));
  }
  std::optional<Bytes> read(std::uint64_t count) override {
    log("read(" + std::to_string(count) + ")");
    return s_->readBytes;
  }
  // The status pointer is written without a check, so callers must pass a real structure.
  bool getParsedStatus(VuvaPrinterStatus_2* status, std::uint32_t level) override {
    log("getParsedStatus(" + std::to_string(level) + ")");
    *status = s_->status;
    return s_->ok("getParsedStatus");
  }
  bool retrieveFirmwareInformation() override {
    return log("retrieveFirmwareInformation"), s_->ok("retrieveFirmwareInformation");
  }
  std::string firmwareInformation() const override { return s_->firmware; }
  bool retrieveDipSwitchInformation() override {
    return log("retrieveDipSwitchInformation"), s_->ok("retrieveDipSwitchInformation");
  }
  void setEndCheckedBlockTimeoutMillis(std::uint32_t millis) override {
    log("setEndCheckedBlockTimeoutMillis(" + std::to_string(millis) + ")");
  }

 protected:
  // Can be const because it changes the script behind the pointer and not the fake itself.
  void log(std::string what) const { s_->call(std::move(what)); }
  std::shared_ptr<Script> s_;
};

class FakeAccessory final : public FakeSession<printer::AccessoryTransport> {
 public:
  using FakeSession::FakeSession;
  bool beginCheckedBlock(VuvaPrinterStatus_2* status, std::uint32_t level) override {
    log("beginCheckedBlock(" + std::to_string(level) + ")");
    *status = s_->status;
    return s_->ok("beginCheckedBlock");
  }
  bool endCheckedBlock(VuvaPrinterStatus_2* status, std::uint32_t level) override {
    log("endCheckedBlock(" + std::to_string(level) + ")");
    if (s_->throwFromEnd) throw printer::PortException(*s_->throwFromEnd);
    *status = s_->status;
    return s_->ok("endCheckedBlock");
  }
  bool retrieveFirmwareInformation2() override {
    return log("retrieveFirmwareInformation2"), s_->ok("retrieveFirmwareInformation2");
  }
  std::vector<Bytes> dipSwitchInformation() const override { return s_->dipTexts; }
  // Defaults to false, unlike the operations answered through ok, so a test has to ask for this
  // unit explicitly.
  bool isVezIder() const override { return s_->result("isVezIder", 0) != 0; }
  bool startDataCancel() override { return log("startDataCancel"), s_->ok("startDataCancel"); }
  std::int64_t retrieveButtonSecurityTimeout() override {
    log("retrieveButtonSecurityTimeout");
    return s_->result("retrieveButtonSecurityTimeout", 0);
  }
  std::int64_t dataTimeoutSeconds() const override { return s_->dataTimeoutSeconds; }
  std::uint32_t endCheckedBlockTimeoutMillis() const override { return s_->endTimeout; }
  bool disconnect() override { return log("disconnect"), s_->ok("disconnect"); }
};

class FakeWBluetooth final : public FakeSession<printer::WBluetoothTransport> {
 public:
  using FakeSession::FakeSession;
  using FakeSession::getParsedStatus;
  // Overriding this overload would hide the two-argument one, hence the using declaration above.
  // Both share the result key "getParsedStatus" but log differently: "getParsedStatus(2)" against
  // "getParsedStatus(2,10s)".
  bool getParsedStatus(VuvaPrinterStatus_2* status, std::uint32_t level, std::uint32_t timeoutSec) override {
    log("getParsedStatus(" + std::to_string(level) + "," + std::to_string(timeoutSec) + "s)");
    *status = s_->status;
    return s_->ok("getParsedStatus");
  }
  bool beginCheckedBlock() override { return log("beginCheckedBlock"), s_->ok("beginCheckedBlock"); }
  bool endCheckedBlock() override { return log("endCheckedBlock"), s_->ok("endCheckedBlock"); }
};

// Implements its interface directly, because its operations have other names and signatures than
// the session transports. The PortError arguments are left untouched, even on a scripted failure.
class FakeBLE final : public printer::BLETransport {
 public:
  explicit FakeBLE(std::shared_ptr<Script> s) : s_(std::move(s)) {}
  bool openWithName(const std::string& name, std::uint32_t timeoutSec, printer::PortError*) override {
    log("openWithName(" + name + "," + std::to_string(timeoutSec) + "s)");
    return s_->ok("openWithName");
  }
  void close() override { log("close"); }
  bool connected() override { return log("connected"), s_->ok("connected"); }
  long sendData(const std::uint8_t*, std::size_t length, printer::PortError*) override {
    log("sendData(" + std::to_string(length) + ")");
    return static_cast<long>(s_->result("sendData", static_cast<long long>(length)));
  }
  // Takes the oldest scripted entry. It is copied out before the erase, which would otherwise
  // destroy it.
  Bytes receiveDataWithError(printer::PortError*) override {
    log("receiveDataWithError");
    if (s_->bleReceives.empty()) return {};
    Bytes next = s_->bleReceives.front();
    s_->bleReceives.erase(s_->bleReceives.begin());
    return next;
  }
  bool getParsedStatus(VuvaPrinterStatus_2* status, std::uint32_t timeoutSec, bool sendCommands) override {
    log("getParsedStatus(" + std::to_string(timeoutSec) + "s," + (sendCommands ? "YES" : "NO") + ")");
    *status = s_->status;
    return s_->ok("getParsedStatus");
  }
  bool beginCheckedBlock(VuvaPrinterStatus_2* status) override {
    log("beginCheckedBlock");
    *status = s_->status;
    return s_->ok("beginCheckedBlock");
  }
  bool endCheckedBlock(VuvaPrinterStatus_2* status, std::uint32_t timeoutMillis) override {
    log("endCheckedBlock(" + std::to_string(timeoutMillis) + ")");
    *status = s_->status;
    return s_->ok("endCheckedBlock");
  }
  void setEndCheckedBlockTimeoutMillis(std::uint32_t millis) override {
    log("setEndCheckedBlockTimeoutMillis(" + std::to_string(millis) + ")");
  }
  bool retrieveFirmwareInformation() override {
    return log("retrieveFirmwareInformation"), s_->ok("retrieveFirmwareInformation");
  }
  std::string firmwareInformation() const override { return s_->firmware; }
  bool retrieveDipSwitchInformation() override {
    return log("retrieveDipSwitchInformation"), s_->ok("retrieveDipSwitchInformation");
  }

 private:
  void log(std::string what) const { s_->call(std::move(what)); }
  std::shared_ptr<Script> s_;
};

// Factories that make the fakes above on one script and note what they made.
inline printer::PortTransportFactories fakeFactories(const std::shared_ptr<Script>& s) {
  printer::PortTransportFactories f;
  // Builds the two accessory factories, which differ only in the kind they note. The inner lambda
  // keeps its own copy of the script pointer, so it may outlive this function; kind points to a
  // string literal and stays valid too.
  auto accessory = [s](const char* kind) {
    return [s, kind](const std::string& name, const std::string& settings, std::uint32_t ms, int emulation) {
      s->made.push_back(std::string(kind) + "(" + name + "," + settings + "," + std::to_string(ms) + "," +
                        std::to_string(emulation) + ")");
      return std::unique_ptr<printer::AccessoryTransport>(new FakeAccessory(s));
    };
  };
  f.bluetoothPort = accessory("BluetoothPort");
  f.usbPort = accessory("USBPort");
  f.wBluetoothPort = [s](const std::string& name, const std::string& settings, std::uint32_t ms) {
    s->made.push_back("WBluetoothPort(" + name + "," + settings + "," + std::to_string(ms) + ")");
    return std::unique_ptr<printer::WBluetoothTransport>(new FakeWBluetooth(s));
  };
  // Takes no arguments, so its note is the bare name without parentheses.
  f.blePort = [s] {
    s->made.push_back("BLEPort");
    return std::unique_ptr<printer::BLETransport>(new FakeBLE(s));
  };
  return f;
}

}  // namespace facade_test
