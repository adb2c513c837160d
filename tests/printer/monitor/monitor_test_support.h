#pragma once
// Helpers for the device monitor tests: the main loop on a thread of its
// own, a delegate that records every callback (event, form, value, thread,
// order), an accessory printer in the facade's accessory slot whose status
// the test writes and whose barcode reader is the printer model's, and the
// accessories that come and go.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/accessory.h"
#include "platform/dispatch.h"
#include "platform/thread.h"
#include "printer/ioport/facade/transport_factories.h"
#include "printer/ioport/monitor/lumbra_ext_manager.h"
#include "printer/ioport/port_exception.h"
#include "tests/support/runtime.h"
#include "tools/emulator/printer_model.h"

namespace monitor_test {

using namespace std::chrono_literals;
using printer::Bytes;
using printer::LumbraExtManager;
using printer::LumbraExtManagerCallbackForm;
using printer::LumbraExtManagerCallbacks;
using printer::LumbraExtManagerEvent;
using printer::LumbraExtManagerType;
using printer::VuvaPrinterStatus_2;
using Event = LumbraExtManagerEvent;
using Form = LumbraExtManagerCallbackForm;

// 127.20.<group>.<host>: every test passes numbers no other test uses.
inline std::string address(int group, int host) {
  return "127.20." + std::to_string(group) + "." + std::to_string(host);
}

// Real-time bound only so that a broken monitor fails instead of hanging.
inline constexpr auto kBound = std::chrono::seconds(30);

inline const char* eventName(Event e) {
  static const char* const names[] = {
      "PrinterImpossible",      "PrinterOnline",          "PrinterOffline",      "PrinterPaperReady",
      "PrinterPaperNearEmpty",  "PrinterPaperEmpty",      "PrinterCoverOpen",    "PrinterCoverClose",
      "CashDrawerOpen",         "CashDrawerClose",        "BarcodeReaderImpossible", "BarcodeReaderConnect",
      "BarcodeReaderDisconnect", "BarcodeDataReceive",    "AccessoryConnectSuccess", "AccessoryConnectFailure",
      "AccessoryDisconnect",    "StatusUpdate"};
  return names[static_cast<int>(e)];
}

struct Received {
  Event event;
  Form form;
  bool onMain;
  LumbraExtManager* manager;  // the long form's monitor
  Bytes data;
  std::string text;
};

// Records each callback it answers. By default it answers both forms of
// every event.
class RecordingDelegate final : public printer::LumbraExtManagerDelegate {
 public:
  explicit RecordingDelegate(LumbraExtManagerCallbacks answers = LumbraExtManagerCallbacks::all())
      : answers_(answers) {}

  LumbraExtManagerCallbacks answeredCallbacks() const override { return answers_; }

  void didPrinterImpossible() override { note(Event::PrinterImpossible); }
  void didPrinterImpossible(LumbraExtManager& m) override { note(Event::PrinterImpossible, &m); }
  void didPrinterOnline() override { note(Event::PrinterOnline); }
  void didPrinterOnline(LumbraExtManager& m) override { note(Event::PrinterOnline, &m); }
  void didPrinterOffline() override { note(Event::PrinterOffline); }
  void didPrinterOffline(LumbraExtManager& m) override { note(Event::PrinterOffline, &m); }
  void didPrinterPaperReady() override { note(Event::PrinterPaperReady); }
  void didPrinterPaperReady(LumbraExtManager& m) override { note(Event::PrinterPaperReady, &m); }
  void didPrinterPaperNearEmpty() override { note(Event::PrinterPaperNearEmpty); }
  void didPrinterPaperNearEmpty(LumbraExtManager& m) override { note(Event::PrinterPaperNearEmpty, &m); }
  void didPrinterPaperEmpty() override { note(Event::PrinterPaperEmpty); }
  void didPrinterPaperEmpty(LumbraExtManager& m) override { note(Event::PrinterPaperEmpty, &m); }
  void didPrinterCoverOpen() override { note(Event::PrinterCoverOpen); }
  void didPrinterCoverOpen(LumbraExtManager& m) override { note(Event::PrinterCoverOpen, &m); }
  void didPrinterCoverClose() override { note(Event::PrinterCoverClose); }
  void didPrinterCoverClose(LumbraExtManager& m) override { note(Event::PrinterCoverClose, &m); }
  void didCashDrawerOpen() override { note(Event::CashDrawerOpen); }
  void didCashDrawerOpen(LumbraExtManager& m) override { note(Event::CashDrawerOpen, &m); }
  void didCashDrawerClose() override { note(Event::CashDrawerClose); }
  void didCashDrawerClose(LumbraExtManager& m) override { note(Event::CashDrawerClose, &m); }
  void didBarcodeReaderImpossible() override { note(Event::BarcodeReaderImpossible); }
  void didBarcodeReaderImpossible(LumbraExtManager& m) override { note(Event::BarcodeReaderImpossible, &m); }
  void didBarcodeReaderConnect() override { note(Event::BarcodeReaderConnect); }
  void didBarcodeReaderConnect(LumbraExtManager& m) override { note(Event::BarcodeReaderConnect, &m); }
  void didBarcodeReaderDisconnect() override { note(Event::BarcodeReaderDisconnect); }
  void didBarcodeReaderDisconnect(LumbraExtManager& m) override { note(Event::BarcodeReaderDisconnect, &m); }
  void didBarcodeDataReceive(const Bytes& data) override { note(Event::BarcodeDataReceive, nullptr, data); }
  void didBarcodeDataReceive(LumbraExtManager& m, const Bytes& data) override {
    note(Event::BarcodeDataReceive, &m, data);
  }
  void didAccessoryConnectSuccess() override { note(Event::AccessoryConnectSuccess); }
  void didAccessoryConnectSuccess(LumbraExtManager& m) override { note(Event::AccessoryConnectSuccess, &m); }
  void didAccessoryConnectFailure() override { note(Event::AccessoryConnectFailure); }
  void didAccessoryConnectFailure(LumbraExtManager& m) override { note(Event::AccessoryConnectFailure, &m); }
  void didAccessoryDisconnect() override { note(Event::AccessoryDisconnect); }
  void didAccessoryDisconnect(LumbraExtManager& m) override { note(Event::AccessoryDisconnect, &m); }
  void didStatusUpdate(const std::string& text) override { note(Event::StatusUpdate, nullptr, {}, text); }
  void didStatusUpdate(LumbraExtManager& m, const std::string& text) override {
    note(Event::StatusUpdate, &m, {}, text);
  }

  std::vector<Received> all() const {
    std::lock_guard<std::mutex> g(m_);
    return got_;
  }
  std::vector<Received> of(Event e, Form form = Form::Short) const {
    std::vector<Received> out;
    for (const Received& r : all()) {
      if (r.event == e && r.form == form) out.push_back(r);
    }
    return out;
  }
  std::size_t count(Event e, Form form = Form::Short) const { return of(e, form).size(); }
  // The short-form events in order, by name.
  std::vector<std::string> shortEvents() const {
    std::vector<std::string> out;
    for (const Received& r : all()) {
      if (r.form == Form::Short) out.push_back(eventName(r.event));
    }
    return out;
  }
  std::vector<std::string> words() const {
    std::vector<std::string> out;
    for (const Received& r : of(Event::StatusUpdate)) out.push_back(r.text);
    return out;
  }
  // Waits until pred holds of what was received.
  bool waitFor(const std::function<bool(const RecordingDelegate&)>& pred) const {
    const auto giveUp = std::chrono::steady_clock::now() + kBound;
    for (;;) {
      std::size_t seen;
      {
        std::lock_guard<std::mutex> g(m_);
        seen = got_.size();
      }
      if (pred(*this)) return true;
      std::unique_lock<std::mutex> l(m_);
      if (!cv_.wait_until(l, giveUp, [&] { return got_.size() != seen; })) {
        l.unlock();
        return pred(*this);
      }
    }
  }
  bool waitForCount(Event e, std::size_t n, Form form = Form::Short) const {
    return waitFor([&](const RecordingDelegate& d) { return d.count(e, form) >= n; });
  }
  void clear() {
    std::lock_guard<std::mutex> g(m_);
    got_.clear();
  }

 private:
  void note(Event e, LumbraExtManager* m = nullptr, Bytes data = {}, std::string text = {}) {
    std::lock_guard<std::mutex> g(m_);
    got_.push_back({e, m ? Form::Long : Form::Short, platform::isMainThread(), m, std::move(data), std::move(text)});
    cv_.notify_all();
  }

  LumbraExtManagerCallbacks answers_;
  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  std::vector<Received> got_;
};

// --- An accessory printer in the facade's accessory slot ---------------------------

// Holds back the threads that pass it while the test keeps it shut.
class Gate {
 public:
  void shut() {
    std::lock_guard<std::mutex> g(m_);
    shut_ = true;
  }
  void open() {
    std::lock_guard<std::mutex> g(m_);
    shut_ = false;
    cv_.notify_all();
  }
  void pass() {
    std::unique_lock<std::mutex> l(m_);
    ++waiting_;
    cv_.notify_all();
    cv_.wait(l, [&] { return !shut_; });
    --waiting_;
  }
  // Waits until a thread is held at the gate.
  bool waitHolding() {
    std::unique_lock<std::mutex> l(m_);
    return cv_.wait_for(l, kBound, [&] { return waiting_ > 0; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool shut_ = false;
  int waiting_ = 0;
};

// What the test writes and reads of the printer behind the fake accessory
// port. Its barcode reader, when a model is given, is the printer model's,
// carried raw.
struct AccessoryPrinter {
  enum class Throw { None, PortFailure, Other };

  std::shared_ptr<tools::PrinterModel> model;

  void setStatus(const VuvaPrinterStatus_2& s) {
    std::lock_guard<std::mutex> g(m);
    status = s;
  }
  void setConnected(bool on) { connected = on; }
  void setOpens(bool on) { opens = on; }
  void setThrowOnStatus(Throw t) { throwOnStatus = t; }
  // The ports open now answer that they are not connected; later ones are.
  void killOpenPorts() { ++generation; }

  std::mutex m;
  VuvaPrinterStatus_2 status{};
  Bytes pending;  // replies not yet read
  std::atomic<bool> connected{true};
  std::atomic<bool> opens{true};
  std::atomic<Throw> throwOnStatus{Throw::None};
  std::atomic<int> statusReads{0};
  std::atomic<int> opened{0};
  std::atomic<int> closed{0};
  std::atomic<int> openPorts{0};
  std::atomic<int> generation{0};
  Gate openGate;   // passed by every open
  Gate closeGate;  // passed by every close of an open port
  // Clock readings at the last open and at the first status read after it.
  std::atomic<platform::TimePoint> openedAt{};
  std::atomic<platform::TimePoint> firstStatusReadAt{};
};

class FakeAccessoryPort final : public printer::AccessoryTransport {
 public:
  explicit FakeAccessoryPort(std::shared_ptr<AccessoryPrinter> p) : p_(std::move(p)) {}
  ~FakeAccessoryPort() override { closeLink(); }

  bool open() override {
    p_->openGate.pass();
    p_->openedAt = platform::now();
    p_->firstStatusReadAt = platform::TimePoint{};
    ++p_->opened;
    if (!p_->opens) return false;
    generation_ = p_->generation;
    ++p_->openPorts;
    isOpen_ = true;
    if (p_->model) {
      std::weak_ptr<AccessoryPrinter> weak = p_;
      link_ = p_->model->connect(tools::PrinterModel::Channel::Print, [weak](const tools::EmulatorBytes& reply) {
        if (auto p = weak.lock()) {
          std::lock_guard<std::mutex> g(p->m);
          p->pending.insert(p->pending.end(), reply.begin(), reply.end());
        }
      });
    }
    return true;
  }
  void close() override { closeLink(); }
  bool isConnected() override { return p_->connected && generation_ == p_->generation; }
  int write(const std::uint8_t* bytes, std::size_t length) override {
    if (!p_->connected) return -1;
    if (link_) p_->model->receive(*link_, bytes, length);
    return static_cast<int>(length);
  }
  std::optional<Bytes> read(std::uint64_t count) override {
    if (!p_->connected) return std::nullopt;
    // Replies the printer holds back come due on its clock.
    if (p_->model) p_->model->runDue();
    std::lock_guard<std::mutex> g(p_->m);
    const std::size_t n = std::min<std::size_t>(count, p_->pending.size());
    Bytes out(p_->pending.begin(), p_->pending.begin() + static_cast<std::ptrdiff_t>(n));
    p_->pending.erase(p_->pending.begin(), p_->pending.begin() + static_cast<std::ptrdiff_t>(n));
    return out;
  }
  bool getParsedStatus(VuvaPrinterStatus_2* status, std::uint32_t) override {
    if (p_->firstStatusReadAt.load() == platform::TimePoint{}) p_->firstStatusReadAt = platform::now();
    ++p_->statusReads;
    switch (p_->throwOnStatus.load()) {
      case AccessoryPrinter::Throw::PortFailure: throw printer::PortException("Native GetParsedStatusEx failed");
      case AccessoryPrinter::Throw::Other: throw std::runtime_error("the link broke in an unexpected way");
      case AccessoryPrinter::Throw::None: break;
    }
    if (!p_->connected) return false;
    std::lock_guard<std::mutex> g(p_->m);
    *status = p_->status;
    return true;
  }
  bool beginCheckedBlock(VuvaPrinterStatus_2* status, std::uint32_t level) override {
    return getParsedStatus(status, level);
  }
  bool endCheckedBlock(VuvaPrinterStatus_2* status, std::uint32_t level) override {
    return getParsedStatus(status, level);
  }
  bool retrieveFirmwareInformation() override { return true; }
  bool retrieveFirmwareInformation2() override { return true; }
  std::string firmwareInformation() const override { return "RIV654 (RAD_O-001) Ver2.1a"; }
  bool retrieveDipSwitchInformation() override { return false; }
  std::vector<Bytes> dipSwitchInformation() const override { return {}; }
  bool isVezIder() const override { return false; }
  bool startDataCancel() override { return true; }
  std::int64_t retrieveButtonSecurityTimeout() override { return 0; }
  std::int64_t dataTimeoutSeconds() const override { return -1; }
  std::uint32_t endCheckedBlockTimeoutMillis() const override { return 10000; }
  void setEndCheckedBlockTimeoutMillis(std::uint32_t) override {}
  bool disconnect() override { return true; }

 private:
  void closeLink() {
    if (link_) p_->model->disconnect(*link_);
    link_.reset();
    if (isOpen_) {
      p_->closeGate.pass();
      ++p_->closed;
      --p_->openPorts;
    }
    isOpen_ = false;
  }

  std::shared_ptr<AccessoryPrinter> p_;
  std::optional<tools::PrinterModel::LinkId> link_;
  bool isOpen_ = false;
  int generation_ = 0;
};

// Installs the fake for Bluetooth and USB names for the life of a scope.
inline printer::PortTransportFactories accessoryFactories(const std::shared_ptr<AccessoryPrinter>& p) {
  printer::PortTransportFactories f = printer::DAZera::transportFactories();
  auto make = [p](const std::string&, const std::string&, std::uint32_t, int) {
    return std::unique_ptr<printer::AccessoryTransport>(new FakeAccessoryPort(p));
  };
  f.bluetoothPort = make;
  f.usbPort = make;
  return f;
}

// An accessory backend that only attaches and detaches (sessions are the
// fake port's business).
class Accessories final : public platform::AccessoryBackend {
 public:
  std::unique_ptr<platform::AccessoryLink> openLink(const platform::EAAccessory&, const std::string&) override {
    return nullptr;
  }
};

// A printer model whose barcode reader answers raw, as over an accessory
// link, with a reader attached.
inline std::shared_ptr<tools::PrinterModel> rawReaderModel() {
  tools::PrinterSettings settings;
  settings.readerRepliesInBlocks = false;
  auto model = std::make_shared<tools::PrinterModel>(settings);
  model->attachBarcodeReader();
  return model;
}

inline platform::AccessoryDescriptor printerAccessory(const std::string& name, bool printerProtocol = true) {
  platform::AccessoryDescriptor d;
  d.name = name;
  d.manufacturer = "Rodo Ziruzavev";
  d.modelNumber = "RIV654";
  d.protocolStrings = {"org.example.other"};
  if (printerProtocol) d.protocolStrings.push_back(platform::kPrinterAccessoryProtocol);
  return d;
}

// A status record with the flags the monitor reads.
struct Flags {
  std::uint32_t offline = 0;
  std::uint32_t coverOpen = 0;
  std::uint32_t compulsionSwitch = 0;
  std::uint32_t paperEmpty = 0;
  std::uint32_t nearEmptyInner = 0;
  std::uint32_t nearEmptyOuter = 0;
};
inline VuvaPrinterStatus_2 record(const Flags& f) {
  VuvaPrinterStatus_2 s{};
  s.offline = f.offline;
  s.coverOpen = f.coverOpen;
  s.compulsionSwitch = f.compulsionSwitch;
  s.receiptPaperEmpty = f.paperEmpty;
  s.receiptPaperNearEmptyInner = f.nearEmptyInner;
  s.receiptPaperNearEmptyOuter = f.nearEmptyOuter;
  return s;
}

// Runs the main loop on a thread of its own for the test, with the fake
// accessory printer in the facade's accessory slot.
class MonitorTest : public ::testing::Test {
 protected:
  MonitorTest() : factories_(accessoryFactories(printer_)) {}
  ~MonitorTest() override {
    // Whatever is still queued for the main thread runs before it goes.
    mainLoop_.runAndWait([] {});
  }

  std::shared_ptr<LumbraExtManager> make(LumbraExtManagerType type, const std::string& portName,
                                         const std::string& settings = "") {
    auto m = LumbraExtManager::initWithType(type, portName, settings, 10000);
    m->setDelegate(delegate_);
    return m;
  }

  // Posts to the main queue and waits until it ran: everything queued
  // before has been delivered.
  static void flushMain() {
    tests::Latch l;
    platform::DispatchQueue::main()->async([&] { l.open(); });
    ASSERT_TRUE(l.wait());
  }

  // Installs a test clock for the rest of the test; the main loop waits on
  // it from then on.
  std::shared_ptr<platform::TestClock> useTestClock() {
    auto clock = std::make_shared<platform::TestClock>();
    testClock_ = clock;
    scopedClock_.emplace(clock);
    flushMain();
    return clock;
  }

  // Disconnects while moving the test clock on, so that the tasks sleeping
  // on it can end their round.
  static bool disconnectMovingClock(const std::shared_ptr<LumbraExtManager>& m, platform::TestClock& clock) {
    auto done = std::async(std::launch::async, [m] { return m->disconnect(); });
    while (done.wait_for(1ms) != std::future_status::ready) clock.advance(100ms);
    return done.get();
  }

  // Outlives the main loop's thread, which reads the clock to its end.
  std::shared_ptr<platform::TestClock> testClock_;
  platform::MainLoopThread mainLoop_;
  std::shared_ptr<AccessoryPrinter> printer_ = std::make_shared<AccessoryPrinter>();
  printer::ScopedTransportFactories factories_;
  std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
  std::optional<platform::ScopedClock> scopedClock_;
};

}  // namespace monitor_test
