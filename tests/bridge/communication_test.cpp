// The four senders on scripted ports: each outcome's answer and alert, the
// release of a port opened by name before its alert and before an exception
// goes on, and the time-out the registry is given.

#include "bridge/communication.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/alert.h"
#include "platform/clock.h"
#include "platform/dispatch.h"
#include "platform/run_loop.h"
#include "tests/bridge/plugin_harness.h"
#include "tests/bridge/scripted_port.h"
#include "tests/support/runtime.h"

namespace {

using bridge::Communication;
using tests::PortScript;
using tests::PortStep;
using tests::ScriptedPort;

const printer::Bytes kJob = {'H', 'i', '\n', 0x1B, 0x64, 0x33};
const char* const kPortName = "TCP:10.0.0.7";
const char* const kSettings = "Portable;l";

struct Alert {
  std::string title;
  std::string message;
  std::string button;
  int releasesBefore;  // ports the registry had released when it was shown
  bool onMain;
};

// Sleeps pass at once on the test clock; alerts are recorded with the
// releases made before each, and the by-name forms get their ports from a
// scripted registry. Its releases first run what the main queue holds, so
// that an alert handed over before the release would be shown before it.
class Senders : public ::testing::Test {
 protected:
  Senders()
      : clock_(std::make_shared<platform::TestClock>()),
        scopedClock_(clock_),
        presenter_([this](const platform::AlertView& alert) {
          std::lock_guard guard(mutex_);
          alerts_.push_back({alert.title(), alert.message(), alert.cancelButtonTitle(),
                             registry_ ? registry_->releaseCount() : -1, platform::isMainThread()});
        }) {
    clock_->setAutoAdvance(true);
    freshRegistry({});
  }
  // Alerts a case left on the main queue go to this test's presenter.
  ~Senders() override {
    platform::drainMainQueue();
    Communication::setPortRegistry({});
  }

  tests::ScriptedRegistry& freshRegistry(const PortScript& script, bool refuse = false) {
    registry_ = std::make_shared<tests::ScriptedRegistry>();
    registry_->script = script;
    registry_->refuse = refuse;
    bridge::PortRegistry ports = registry_->registry();
    ports.releasePort = [release = ports.releasePort](std::shared_ptr<printer::DAZera>& port) {
      platform::drainMainQueue();
      release(port);
    };
    Communication::setPortRegistry(ports);
    return *registry_;
  }
  // Shows what the main queue holds and gives the alerts shown so far.
  std::vector<Alert> shownAlerts() {
    platform::drainMainQueue();
    std::lock_guard guard(mutex_);
    return alerts_;
  }
  std::vector<Alert> alertsSoFar() {
    std::lock_guard guard(mutex_);
    return alerts_;
  }
  void clearAlerts() {
    std::lock_guard guard(mutex_);
    alerts_.clear();
  }

  std::shared_ptr<platform::TestClock> clock_;
  platform::ScopedClock scopedClock_;
  std::shared_ptr<tests::ScriptedRegistry> registry_;
  std::mutex mutex_;
  std::vector<Alert> alerts_;
  platform::ScopedAlertPresenter presenter_;
};

// The four forms, each as a call of the port or the name a case gives.
struct Form {
  const char* name;
  bool checked;
  bool byName;
  std::function<bool(const printer::Bytes&, printer::DAZera*)> send;
};

const Form kForms[] = {
    {"sendCommands on a port", true, false,
     [](const printer::Bytes& b, printer::DAZera* port) { return Communication::sendCommands(b, port); }},
    {"sendCommandsDoNotCheckCondition on a port", false, false,
     [](const printer::Bytes& b, printer::DAZera* port) {
       return Communication::sendCommandsDoNotCheckCondition(b, port);
     }},
    {"sendCommands by name", true, true,
     [](const printer::Bytes& b, printer::DAZera*) {
       return Communication::sendCommands(b, kPortName, kSettings, 5000);
     }},
    {"sendCommandsDoNotCheckCondition by name", false, true,
     [](const printer::Bytes& b, printer::DAZera*) {
       return Communication::sendCommandsDoNotCheckCondition(b, kPortName, kSettings, 5000);
     }},
};

// Where a case makes the port fail: the step before the write (the begin, or
// the first status read), a write, or the step after it.
enum class Where { Nowhere, Before, Write, After };

struct Expect {
  bool result;
  const char* title;    // null: no alert
  const char* message;
  const char* steps;    // the port calls, writes as "write@offset+size"
};

struct Outcome {
  const char* name;
  PortScript script;
  bool noPort = false;
  Where fails = Where::Nowhere;
  bool foreign = false;  // the failure is no PortException: it reaches the caller
  Expect checked;
  Expect statusOnly;
};

PortScript failingAt(PortScript script, Where where, bool checked, bool foreign) {
  switch (where) {
    case Where::Nowhere:
      return script;
    case Where::Before:
      script.throwAt = checked ? PortStep::Begin : PortStep::Status;
      break;
    case Where::Write:
      script.throwAt = PortStep::Write;
      script.throwOnCall = 1;
      break;
    case Where::After:
      script.throwAt = checked ? PortStep::End : PortStep::Status;
      script.throwOnCall = checked ? 0 : 1;
      break;
  }
  script.foreignException = foreign;
  return script;
}

TEST_F(Senders, EveryFormAndOutcomeHasItsAnswerAndAlertAndReleasesItsPortFirst) {
  const char* const printerError = "Printer Error";
  const char* const portException = "Write port timed out (PortException)";
  PortScript offlineAtBegin;
  offlineAtBegin.offlineAtBegin = true;
  offlineAtBegin.offlineInStatus = true;
  PortScript offlineAtEnd;
  offlineAtEnd.offlineAtEnd = true;
  offlineAtEnd.offlineInStatus = true;
  PortScript takesNothing;
  takesNothing.take = [](int, std::uint32_t) { return 0U; };
  // Two bytes a write, so that a failing second write comes in the middle.
  PortScript twoAtATime;
  twoAtATime.take = [](int, std::uint32_t offered) { return offered < 2 ? offered : 2U; };

  const char* const checkedAll = "begin write@0+6 write@2+4 write@4+2 end";
  const char* const statusAll = "status write@0+6 write@2+4 write@4+2 status";
  const Outcome outcomes[] = {
      {"success", twoAtATime, false, Where::Nowhere, false, {true, nullptr, nullptr, checkedAll},
       {true, nullptr, nullptr, statusAll}},
      {"no port", {}, true, Where::Nowhere, false, {false, "Fail to Open Port", "", ""},
       {false, "Fail to Open Port", "", ""}},
      {"offline at begin",
       offlineAtBegin,
       false,
       Where::Nowhere,
       false,
       {false, printerError, "Printer is offline (BeginCheckedBlock)", "begin"},
       {true, nullptr, nullptr, "status write@0+6 status"}},
      {"0 bytes for 30 s",
       takesNothing,
       false,
       Where::Nowhere,
       false,
       {false, printerError, "Write port timed out", nullptr},
       {false, printerError, "Write port timed out", nullptr}},
      {"offline at end",
       offlineAtEnd,
       false,
       Where::Nowhere,
       false,
       {false, printerError, "Printer is offline (endCheckedBlock)", "begin write@0+6 end"},
       {true, nullptr, nullptr, "status write@0+6 status"}},
      {"PortException before the write", twoAtATime, false, Where::Before, false,
       {false, printerError, portException, "begin"}, {false, printerError, portException, "status"}},
      {"PortException in the write", twoAtATime, false, Where::Write, false,
       {false, printerError, portException, "begin write@0+6 write@2+4"},
       {false, printerError, portException, "status write@0+6 write@2+4"}},
      {"PortException after the write", twoAtATime, false, Where::After, false,
       {false, printerError, portException, checkedAll}, {false, printerError, portException, statusAll}},
      {"a foreign exception", twoAtATime, false, Where::Write, true,
       {false, nullptr, nullptr, "begin write@0+6 write@2+4"},
       {false, nullptr, nullptr, "status write@0+6 write@2+4"}},
  };

  for (const auto& form : kForms) {
    for (const auto& outcome : outcomes) {
      SCOPED_TRACE(std::string(form.name) + ", " + outcome.name);
      const Expect& expect = form.checked ? outcome.checked : outcome.statusOnly;
      const PortScript script = failingAt(outcome.script, outcome.fails, form.checked, outcome.foreign);
      tests::ScriptedRegistry& registry = freshRegistry(script, outcome.noPort);
      clearAlerts();
      std::shared_ptr<ScriptedPort> ownPort;
      if (!form.byName && !outcome.noPort) ownPort = std::make_shared<ScriptedPort>(script);

      std::optional<bool> result;
      bool threw = false;
      int releasesAtThrow = -1;
      try {
        result = form.send(kJob, ownPort.get());
      } catch (const std::runtime_error& e) {
        threw = true;
        releasesAtThrow = registry.releaseCount();
        EXPECT_STREQ(e.what(), ScriptedPort::kForeign);
      }

      // The answer comes before the alert is shown.
      EXPECT_TRUE(alertsSoFar().empty());
      if (outcome.foreign) {
        EXPECT_TRUE(threw);
        EXPECT_EQ(releasesAtThrow, form.byName ? 1 : 0);
      } else {
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, expect.result);
      }

      const std::vector<Alert> alerts = shownAlerts();
      EXPECT_EQ(alerts.size(), expect.title == nullptr ? 0U : 1U);
      if (expect.title != nullptr && alerts.size() == 1) {
        EXPECT_EQ(alerts[0].title, expect.title);
        EXPECT_EQ(alerts[0].message, expect.message);
        EXPECT_EQ(alerts[0].button, "OK");
        EXPECT_TRUE(alerts[0].onMain);
        EXPECT_EQ(alerts[0].releasesBefore, form.byName && !outcome.noPort ? 1 : 0);
      }

      // Only the by-name forms open and release, and they release what
      // they opened, once.
      const std::shared_ptr<ScriptedPort> port = form.byName ? registry.port() : ownPort;
      EXPECT_EQ(registry.opens().size(), form.byName ? 1U : 0U);
      EXPECT_EQ(registry.releases(), std::vector<int>(form.byName && !outcome.noPort ? 1 : 0, 1));
      if (form.byName && !registry.opens().empty()) {
        EXPECT_EQ(registry.opens()[0].portName, kPortName);
        EXPECT_EQ(registry.opens()[0].portSettings, kSettings);
      }
      EXPECT_EQ(port == nullptr, outcome.noPort);
      if (port != nullptr && expect.steps != nullptr) {
        EXPECT_EQ(port->steps(), expect.steps);
      }
    }
  }
}

TEST_F(Senders, APortThatTakesNothingIsWrittenToForThirtySecondsAndTheBlockIsNotEnded) {
  PortScript script;
  script.take = [](int, std::uint32_t) { return 0U; };
  for (const auto& form : kForms) {
    SCOPED_TRACE(form.name);
    tests::ScriptedRegistry& registry = freshRegistry(script);
    auto ownPort = std::make_shared<ScriptedPort>(script);
    const platform::TimePoint start = platform::now();
    EXPECT_FALSE(form.send(kJob, ownPort.get()));
    const auto port = form.byName ? registry.port() : ownPort;
    const auto calls = port->calls();
    ASSERT_GE(calls.size(), 2U);
    EXPECT_EQ(calls.back().step, PortStep::Write);
    EXPECT_EQ(calls.back().at - start, std::chrono::seconds(30));
    EXPECT_EQ(port->count(PortStep::End), 0);
    EXPECT_EQ(port->count(PortStep::Status), form.checked ? 0 : 1);
    const auto alerts = shownAlerts();
    ASSERT_EQ(alerts.size(), 1U);
    EXPECT_EQ(alerts[0].message, "Write port timed out");
    clearAlerts();
  }
}

TEST_F(Senders, AnEmptyBufferStillBeginsAndEndsTheCheckedBlock) {
  for (const auto& form : kForms) {
    SCOPED_TRACE(form.name);
    tests::ScriptedRegistry& registry = freshRegistry({});
    clearAlerts();
    auto ownPort = std::make_shared<ScriptedPort>(PortScript{});
    EXPECT_TRUE(form.send({}, ownPort.get()));
    const auto port = form.byName ? registry.port() : ownPort;
    EXPECT_EQ(port->steps(), form.checked ? "begin end" : "status status");
    EXPECT_TRUE(shownAlerts().empty());
  }
}

TEST_F(Senders, TheTimeOutReachesTheRegistrySaturatedAt32Bits) {
  struct Case {
    std::int64_t timeout;
    std::uint32_t registry;
  };
  const Case cases[] = {
      {5000, 5000},
      {std::int64_t{1} << 40, 4294967295U},
      {4294967295, 4294967295U},
      {4294967296, 4294967295U},
      {4294967294, 4294967294U},
      {0, 0},
      {-1, 4294967295U},
      {-(std::int64_t{1} << 32) + 7, 7},
      {std::numeric_limits<std::int64_t>::min(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timeout);
    for (const bool checked : {true, false}) {
      tests::ScriptedRegistry& registry = freshRegistry({}, true);
      if (checked) {
        EXPECT_FALSE(Communication::sendCommands(kJob, kPortName, std::nullopt, c.timeout));
      } else {
        EXPECT_FALSE(Communication::sendCommandsDoNotCheckCondition(kJob, kPortName, std::nullopt, c.timeout));
      }
      ASSERT_EQ(registry.opens().size(), 1U);
      EXPECT_EQ(registry.opens()[0].timeoutMillis, c.registry);
      EXPECT_EQ(registry.opens()[0].portSettings, std::nullopt);
    }
  }
}

TEST_F(Senders, ASenderOnAnotherThreadAnswersAtOnceAndItsAlertIsShownOnTheMainThread) {
  PortScript offline;
  offline.offlineAtBegin = true;
  freshRegistry(offline);
  bool result = true;
  std::thread caller([&] { result = Communication::sendCommands(kJob, kPortName, kSettings, 10000); });
  caller.join();
  EXPECT_FALSE(result);
  ASSERT_TRUE(tests::runMainUntil([&] { return !alertsSoFar().empty(); }));
  const auto alerts = alertsSoFar();
  ASSERT_EQ(alerts.size(), 1U);
  EXPECT_EQ(alerts[0].message, "Printer is offline (BeginCheckedBlock)");
  EXPECT_TRUE(alerts[0].onMain);
  EXPECT_EQ(alerts[0].releasesBefore, 1);
}

}  // namespace
