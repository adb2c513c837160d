#pragma once
// A port whose answers a test writes beforehand: the offline flag of the
// checked block's begin and end, how many bytes each write takes and how far
// it moves the clock, and the step that throws. It records every call with
// the clock's time, and the bytes it took.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "printer/ioport/facade/da_zera.h"
#include "printer/ioport/port_exception.h"
#include "printer/ioport/printer_status.h"
#include "printer/ioport/wifi_port.h"

namespace tests {

enum class PortStep { Status, Begin, Write, End };

inline const char* stepName(PortStep step) {
  switch (step) {
    case PortStep::Status:
      return "status";
    case PortStep::Begin:
      return "begin";
    case PortStep::Write:
      return "write";
    case PortStep::End:
      return "end";
  }
  return "?";
}

struct PortScript {
  bool offlineAtBegin = false;
  bool offlineAtEnd = false;
  bool offlineInStatus = false;
  // Bytes a write takes of those offered (the call's number counts from 0);
  // empty takes them all.
  std::function<std::uint32_t(int call, std::uint32_t offered)> take;
  // How far a write moves `clock`, the test's clock, before it returns.
  std::function<platform::Duration(int call)> writeTakes;
  std::shared_ptr<platform::TestClock> clock;
  // The step that throws, and on which of its calls (from 0).
  std::optional<PortStep> throwAt;
  int throwOnCall = 0;
  // Throws a std::runtime_error instead of a PortException.
  bool foreignException = false;
};

struct PortCall {
  PortStep step;
  platform::TimePoint at;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  std::uint32_t endTimeoutMillis = 0;  // for End
  std::uint32_t level = 0;             // for Status, Begin and End
};

// A negotiated LAN port in kind, so that the facade can hand it out through
// its factory slot of that kind (to a device monitor, for instance); it has
// no name.
class ScriptedPort : public printer::WiFiPort {
 public:
  explicit ScriptedPort(PortScript script) : WiFiPort(10000), script_(std::move(script)) {}

  static constexpr const char* kFailure = "Native WritePort failed";
  static constexpr const char* kForeign = "the scripted port broke";

  std::uint32_t writePort(const std::uint8_t* buffer, std::size_t bufferLength, std::uint32_t offset,
                          std::uint32_t size) override {
    const int call = enter(PortStep::Write, offset, size);
    if (script_.writeTakes && script_.clock) script_.clock->advance(script_.writeTakes(call));
    std::uint32_t taken = script_.take ? script_.take(call, size) : size;
    if (taken > size) taken = size;
    if (static_cast<std::size_t>(offset) + taken <= bufferLength) {
      std::lock_guard guard(mutex_);
      written_.insert(written_.end(), buffer + offset, buffer + offset + taken);
    }
    return taken;
  }
  void getParsedStatus(void* status, std::uint32_t level) override {
    enter(PortStep::Status, 0, 0, level);
    fill(status, level, script_.offlineInStatus);
  }
  void beginCheckedBlock(void* status, std::uint32_t level) override {
    enter(PortStep::Begin, 0, 0, level);
    fill(status, level, script_.offlineAtBegin);
  }
  void endCheckedBlock(void* status, std::uint32_t level) override {
    enter(PortStep::End, 0, 0, level);
    fill(status, level, script_.offlineAtEnd);
  }

  std::vector<PortCall> calls() const {
    std::lock_guard guard(mutex_);
    return calls_;
  }
  // The steps in order, writes as "write@offset+size": "begin write@0+5 end".
  std::string steps() const {
    std::string out;
    for (const auto& c : calls()) {
      if (!out.empty()) out += ' ';
      out += stepName(c.step);
      if (c.step == PortStep::Write) out += "@" + std::to_string(c.offset) + "+" + std::to_string(c.size);
    }
    return out;
  }
  int count(PortStep step) const {
    int n = 0;
    for (const auto& c : calls()) n += c.step == step ? 1 : 0;
    return n;
  }
  std::vector<std::uint8_t> written() const {
    std::lock_guard guard(mutex_);
    return written_;
  }

 private:
  // Records the call and throws when the script says so; the call's number
  // among those of its step.
  int enter(PortStep step, std::uint32_t offset, std::uint32_t size, std::uint32_t level = 0) {
    int call = 0;
    {
      std::lock_guard guard(mutex_);
      call = perStep_[static_cast<int>(step)]++;
      calls_.push_back(
          {step, platform::now(), offset, size, step == PortStep::End ? endCheckedBlockTimeoutMillis() : 0, level});
    }
    if (script_.throwAt == step && script_.throwOnCall == call) {
      if (script_.foreignException) throw std::runtime_error(kForeign);
      throw printer::PortException(kFailure);
    }
    return call;
  }
  static void fill(void* status, std::uint32_t level, bool offline) {
    if (level != 2) throw std::logic_error("the scripted port answers level 2 only");
    auto* record = static_cast<printer::VuvaPrinterStatus_2*>(status);
    *record = printer::VuvaPrinterStatus_2{};
    record->offline = offline ? 1 : 0;
  }

  PortScript script_;
  mutable std::mutex mutex_;
  std::vector<PortCall> calls_;
  int perStep_[4] = {};
  std::vector<std::uint8_t> written_;
};

}  // namespace tests
