/*
 * Records Bluetooth LE callbacks as text lines and value bytes that a test can wait on, and
 * supplies device ends that echo or answer what is written to them. In the recorder one mutex
 * guards the lines, bytes and peripherals, and each new line wakes the waiters, so a test can
 * block while callbacks come in on another thread. The devices keep the send function they get
 * from link() until unlink(), and call a copy of it once their own mutex is released.
 */
#pragma once
// A central and peripheral delegate that writes every callback it gets as a
// line ("state 5", "connected", "confirmed code=none", ...), and the few
// serial devices the Bluetooth LE tests put behind a peripheral.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/bluetooth_le/core_bluetooth.h"
#include "tests/support/hex.h"
#include "tools/emulator/bluetooth_le_simulator.h"

namespace tests {

// The callbacks share two method names and differ by their tag argument. The using lines keep the
// inherited overloads visible, which the overrides here would otherwise hide.
class BLERecorder final : public platform::CBCentralManagerDelegate, public platform::CBPeripheralDelegate {
 public:
  using platform::CBCentralManagerDelegate::centralManager;
  using platform::CBPeripheralDelegate::peripheral;

  // A null error gives "none", so "code=0" would still mean that an error object came.
  static std::string code(const platform::CBErrorRef& e) { return e ? std::to_string(e->code) : "none"; }

  void centralManagerDidUpdateState(platform::CBCentralManager& central) override {
    add("state " + std::to_string(static_cast<long>(central.state())));
  }
  void centralManager(platform::CBCentralManager&, platform::DidDiscoverPeripheral,
                      const std::shared_ptr<platform::CBPeripheral>& p, const platform::CBAdvertisementData& data,
                      long rssi) override {
    std::string line = "discovered " + p->name().value_or("(none)") + " rssi=" + std::to_string(rssi);
    auto m = data.find(platform::CBAdvertisementDataManufacturerDataKey);
    if (m != data.end()) line += " data=" + toHex(m->second);
    // The peripheral and its line go in under one lock, so a waiter that sees "discovered" also
    // finds the peripheral in peripherals(). add() would lock the mutex a second time here, hence
    // addLocked().
    std::lock_guard<std::mutex> g(mutex_);
    peripherals_.push_back(p);
    addLocked(std::move(line));
  }
  void centralManager(platform::CBCentralManager&, platform::DidConnectPeripheral,
                      const std::shared_ptr<platform::CBPeripheral>&) override {
    add("connected");
  }
  void centralManager(platform::CBCentralManager&, platform::DidFailToConnectPeripheral,
                      const std::shared_ptr<platform::CBPeripheral>&, const platform::CBErrorRef& e) override {
    add("failed code=" + code(e));
  }
  void centralManager(platform::CBCentralManager&, platform::DidDisconnectPeripheral,
                      const std::shared_ptr<platform::CBPeripheral>&, const platform::CBErrorRef& e) override {
    add("disconnected code=" + code(e));
  }
  void peripheral(platform::CBPeripheral& p, platform::DidDiscoverServices, const platform::CBErrorRef& e) override {
    add("services n=" + std::to_string(p.services().size()) + " code=" + code(e));
  }
  void peripheral(platform::CBPeripheral&, platform::DidDiscoverCharacteristicsForService,
                  const std::shared_ptr<platform::CBService>& s, const platform::CBErrorRef& e) override {
    add("characteristics n=" + std::to_string(s->characteristics().size()) + " code=" + code(e));
  }
  void peripheral(platform::CBPeripheral&, platform::DidUpdateNotificationStateForCharacteristic,
                  const std::shared_ptr<platform::CBCharacteristic>& c, const platform::CBErrorRef& e) override {
    add(std::string("notifying ") + (c->isNotifying() ? "on" : "off") + " code=" + code(e));
  }
  void peripheral(platform::CBPeripheral&, platform::DidWriteValueForCharacteristic,
                  const std::shared_ptr<platform::CBCharacteristic>&, const platform::CBErrorRef& e) override {
    add("confirmed code=" + code(e));
  }
  void peripheral(platform::CBPeripheral&, platform::DidUpdateValueForCharacteristic,
                  const std::shared_ptr<platform::CBCharacteristic>& c, const platform::CBErrorRef& e) override {
    // The bytes are stored before addLocked() notifies, because that is the wake-up
    // waitForReceived() relies on. A callback without a value adds no bytes but still writes its
    // line.
    std::lock_guard<std::mutex> g(mutex_);
    if (auto v = c->value()) received_.insert(received_.end(), v->begin(), v->end());
    addLocked("value code=" + code(e));
  }

  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> g(mutex_);
    return lines_;
  }
  // Lines that begin with prefix.
  std::vector<std::string> lines(const std::string& prefix) const {
    std::lock_guard<std::mutex> g(mutex_);
    std::vector<std::string> out;
    for (const auto& l : lines_) {
      // Searching back from position 0 can match only at the start, so "connected" does not pick
      // up "disconnected code=none".
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    }
    return out;
  }
  std::vector<std::uint8_t> received() const {
    std::lock_guard<std::mutex> g(mutex_);
    return received_;
  }
  std::vector<std::shared_ptr<platform::CBPeripheral>> peripherals() const {
    std::lock_guard<std::mutex> g(mutex_);
    return peripherals_;
  }
  // Waits until the test holds on the lines (real-time bound only so that a
  // broken layer fails instead of hanging).
  bool waitFor(const std::function<bool(const std::vector<std::string>&)>& test,
               std::chrono::milliseconds bound = std::chrono::seconds(20)) const {
    std::unique_lock<std::mutex> l(mutex_);
    // The test is run with mutex_ held, so it must use the lines passed to it and not call back
    // into this recorder. It is tried before the first wait, so lines already present count. If
    // the bound runs out, its last result is returned.
    return changed_.wait_for(l, bound, [&] { return test(lines_); });
  }
  // Waits until n lines begin with prefix.
  bool waitForCount(const std::string& prefix, std::size_t n,
                    std::chrono::milliseconds bound = std::chrono::seconds(20)) const {
    return waitFor(
        [&](const std::vector<std::string>& ls) {
          // Counts from the last clear(), not from the start of the wait: with two "value" lines
          // present, n = 3 waits for one more.
          return static_cast<std::size_t>(std::count_if(ls.begin(), ls.end(), [&](const std::string& x) {
                   return x.rfind(prefix, 0) == 0;
                 })) >= n;
        },
        bound);
  }
  bool waitForLine(const std::string& prefix, std::chrono::milliseconds bound = std::chrono::seconds(20)) const {
    return waitForCount(prefix, 1, bound);
  }
  // Waits until at least n value bytes have come.
  bool waitForReceived(std::size_t n, std::chrono::milliseconds bound = std::chrono::seconds(20)) const {
    std::unique_lock<std::mutex> l(mutex_);
    return changed_.wait_for(l, bound, [&] { return received_.size() >= n; });
  }
  void clear() {
    std::lock_guard<std::mutex> g(mutex_);
    // Leaves peripherals_ alone, so peripherals found earlier can still be used.
    lines_.clear();
    received_.clear();
  }

 private:
  void add(std::string line) {
    std::lock_guard<std::mutex> g(mutex_);
    addLocked(std::move(line));
  }
  // The caller must hold mutex_. All waiters are woken, since each may be waiting for a different
  // condition.
  void addLocked(std::string line) {
    lines_.push_back(std::move(line));
    changed_.notify_all();
  }

  // Mutable so that the const readers and waits can lock it.
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> lines_;
  std::vector<std::uint8_t> received_;
  std::vector<std::shared_ptr<platform::CBPeripheral>> peripherals_;
};

// A serial device that answers each write with the bytes it was given.
class EchoDevice final : public tools::SerialDevice {
 public:
  void link(std::function<void(const tools::SimBytes&)> send) override {
    std::lock_guard<std::mutex> g(mutex_);
    send_ = std::move(send);
  }
  void unlink() override {
    std::lock_guard<std::mutex> g(mutex_);
    send_ = nullptr;
  }
  void receive(const tools::SimBytes& bytes) override {
    // The function is copied under the lock and called outside it, so a send that leads back into
    // this device does not deadlock. After unlink() the copy is empty and the bytes are dropped.
    std::function<void(const tools::SimBytes&)> send;
    {
      std::lock_guard<std::mutex> g(mutex_);
      send = send_;
    }
    if (send) send(bytes);
  }

 private:
  std::mutex mutex_;
  std::function<void(const tools::SimBytes&)> send_;
};

// A serial device with fixed answers: each time the bytes written so far
// hold one more occurrence of a trigger, it sends that trigger's reply.
class ScriptedSerialDevice final : public tools::SerialDevice {
 public:
  void answer(std::vector<std::uint8_t> trigger, std::vector<std::uint8_t> reply) {
    std::lock_guard<std::mutex> g(mutex_);
    // Starts at zero answered, so triggers already in stream_ get their replies at the next
    // receive().
    rules_.push_back(Rule{std::move(trigger), std::move(reply), 0});
  }
  void clearAnswers() {
    std::lock_guard<std::mutex> g(mutex_);
    rules_.clear();
  }
  // Sends bytes now, as the printer would on its own.
  void send(const std::vector<std::uint8_t>& bytes) {
    std::function<void(const tools::SimBytes&)> out;
    {
      std::lock_guard<std::mutex> g(mutex_);
      out = send_;
    }
    if (out) out(bytes);
  }
  void link(std::function<void(const tools::SimBytes&)> send) override {
    std::lock_guard<std::mutex> g(mutex_);
    send_ = std::move(send);
    // The stream and the counts must be reset together: with an empty stream and answered still at
    // 2, the next two triggers would get no reply. The rules themselves stay.
    stream_.clear();
    for (auto& r : rules_) r.answered = 0;
  }
  void unlink() override {
    std::lock_guard<std::mutex> g(mutex_);
    send_ = nullptr;
  }
  void receive(const tools::SimBytes& bytes) override {
    std::vector<std::vector<std::uint8_t>> replies;
    std::function<void(const tools::SimBytes&)> out;
    {
      std::lock_guard<std::mutex> g(mutex_);
      // The whole stream is kept, so a trigger split over two writes is found once its last byte
      // comes.
      stream_.insert(stream_.end(), bytes.begin(), bytes.end());
      for (auto& r : rules_) {
        std::size_t n = 0;
        // Steps on by one byte after a match, so overlapping matches count: the trigger 1 1 occurs
        // twice in 1 1 1.
        for (auto it = stream_.begin();
             (it = std::search(it, stream_.end(), r.trigger.begin(), r.trigger.end())) != stream_.end(); ++it) {
          ++n;
        }
        // With n = 3 and answered = 1, two replies are queued. Replies follow the order of the
        // rules, not of the triggers in the stream.
        for (; r.answered < n; ++r.answered) replies.push_back(r.reply);
      }
      out = send_;
    }
    // Without a link the replies are dropped, though already counted as answered.
    if (!out) return;
    for (const auto& reply : replies) out(reply);
  }

 private:
  struct Rule {
    std::vector<std::uint8_t> trigger;
    std::vector<std::uint8_t> reply;
    // Occurrences in stream_ already replied to.
    std::size_t answered;
  };
  std::mutex mutex_;
  std::vector<Rule> rules_;
  std::vector<std::uint8_t> stream_;
  std::function<void(const tools::SimBytes&)> send_;
};

}  // namespace tests
