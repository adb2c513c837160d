/*
 * Runs the checked write and the status-only write against a scripted port and pins their outcome,
 * the order of the port calls and their timing. A test describes the port's behaviour in a
 * PortScript, hands it to a ScriptedPort, calls the writer, then reads back the calls the port
 * recorded. Time comes from the fixture's test clock, so waits of thirty seconds pass at once and
 * call times can be compared exactly.
 */
#include "bridge/checked_write.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/clock.h"
#include "tests/bridge/scripted_port.h"

namespace {

using namespace std::chrono_literals;
using bridge::WriteOutcome;
using tests::PortScript;
using tests::PortStep;
using tests::ScriptedPort;

// Nine bytes: the offsets and counts expected below depend on this length.
const printer::Bytes kJob = {'H', 'e', 'l', 'l', 'o', '\n', 0x1B, 0x64, 0x33};

// The clock of a test: sleeps move it to their deadline at once.
class CheckedWrite : public ::testing::Test {
 protected:
  CheckedWrite() : clock_(std::make_shared<platform::TestClock>()), scoped_(clock_) { clock_->setAutoAdvance(true); }
  platform::Duration sinceStart(platform::TimePoint t) const { return t - start_; }

  // The order of these members matters: scoped_ is built from clock_, and start_ must read
  // platform::now() after scoped_ exists, or it would not be a time of the test clock.
  std::shared_ptr<platform::TestClock> clock_;
  platform::ScopedClock scoped_;
  platform::TimePoint start_ = platform::now();
};

const char* outcomeName(WriteOutcome outcome) {
  switch (outcome) {
    case WriteOutcome::Written:
      return "written";
    case WriteOutcome::OfflineAtBegin:
      return "offline at begin";
    case WriteOutcome::WriteTimedOut:
      return "timed out";
    case WriteOutcome::OfflineAtEnd:
      return "offline at end";
    case WriteOutcome::PortFailure:
      return "port failure";
  }
  return "?";
}

TEST_F(CheckedWrite, OutcomesAndTheStepsTaken) {
  struct Case {
    const char* what;
    PortScript script;
    printer::Bytes data;
    WriteOutcome outcome;
    const char* steps;
    std::uint32_t written;
  };
  // Calls are counted from 0 for each step separately, so throwing(PortStep::Write, 1) fails the
  // second write, whatever calls came before it.
  auto throwing = [](PortStep step, int call = 0) {
    PortScript s;
    s.throwAt = step;
    s.throwOnCall = call;
    return s;
  };
  PortScript threeAtATime;
  threeAtATime.take = [](int, std::uint32_t offered) { return offered < 3 ? offered : 3; };
  PortScript offlineAtBegin;
  offlineAtBegin.offlineAtBegin = true;
  PortScript offlineAtEnd;
  offlineAtEnd.offlineAtEnd = true;
  PortScript claimsTooMuch;
  // For nine bytes offered this port claims 109; the result must still count 9.
  claimsTooMuch.take = [](int, std::uint32_t offered) { return offered + 100; };
  PortScript secondWriteThrows = throwing(PortStep::Write, 1);
  secondWriteThrows.take = threeAtATime.take;

  // In the steps, write@3+6 means a write at offset 3 with 6 bytes offered. A call that throws is
  // listed too. When the second write throws, the expected count is 0 although the port took three
  // bytes before, while a throwing end still reports all 9.
  const Case cases[] = {
      {"all at once", {}, kJob, WriteOutcome::Written, "begin write@0+9 end", 9},
      {"three at a time", threeAtATime, kJob, WriteOutcome::Written, "begin write@0+9 write@3+6 write@6+3 end", 9},
      {"more than offered", claimsTooMuch, kJob, WriteOutcome::Written, "begin write@0+9 end", 9},
      {"empty job", {}, {}, WriteOutcome::Written, "begin end", 0},
      {"offline at begin", offlineAtBegin, kJob, WriteOutcome::OfflineAtBegin, "begin", 0},
      {"offline at end", offlineAtEnd, kJob, WriteOutcome::OfflineAtEnd, "begin write@0+9 end", 9},
      {"begin throws", throwing(PortStep::Begin), kJob, WriteOutcome::PortFailure, "begin", 0},
      {"first write throws", throwing(PortStep::Write), kJob, WriteOutcome::PortFailure, "begin write@0+9", 0},
      {"second write throws", secondWriteThrows, kJob, WriteOutcome::PortFailure, "begin write@0+9 write@3+6", 0},
      {"end throws", throwing(PortStep::End), kJob, WriteOutcome::PortFailure, "begin write@0+9 end", 9},
  };
  for (const auto& c : cases) {
    ScriptedPort port(c.script);
    const auto result = bridge::writeChecked(port, c.data);
    // One side is a std::string so that the texts are compared; two plain const char* would be
    // compared as pointers.
    EXPECT_EQ(outcomeName(result.outcome), std::string(outcomeName(c.outcome))) << c.what;
    EXPECT_EQ(port.steps(), c.steps) << c.what;
    EXPECT_EQ(result.written, c.written) << c.what;
    EXPECT_EQ(result.portFailure, c.outcome == WriteOutcome::PortFailure ? ScriptedPort::kFailure : "") << c.what;
    for (const auto& call : port.calls()) {
      if (call.step != PortStep::Write) {
        EXPECT_EQ(call.level, 2U) << c.what;
      }
      if (call.step == PortStep::End) {
        EXPECT_EQ(call.endTimeoutMillis, 30000U) << c.what;
      }
    }
    // Other outcomes may leave the port with part of the job or none of it, so the bytes are
    // compared only after a full write.
    if (c.outcome == WriteOutcome::Written) {
      EXPECT_EQ(port.written(), c.data) << c.what;
    }
  }
}

TEST_F(CheckedWrite, APortThatTakesNothingIsAskedEveryMillisecondUntilThirtySeconds) {
  PortScript script;
  script.take = [](int, std::uint32_t) { return 0U; };
  ScriptedPort port(script);
  const auto result = bridge::writeChecked(port, kJob);
  EXPECT_EQ(result.outcome, WriteOutcome::WriteTimedOut);
  EXPECT_EQ(result.written, 0U);
  EXPECT_EQ(port.count(PortStep::End), 0);

  const auto calls = port.calls();
  ASSERT_GT(calls.size(), 2U);
  // calls[0] is the begin, so the first write is calls[1] and the gaps are measured from there.
  platform::TimePoint previous = calls[1].at;
  for (std::size_t i = 2; i < calls.size(); ++i) {
    ASSERT_GE(calls[i].at - previous, 1ms) << "write " << i;
    previous = calls[i].at;
  }
  // The last round is the first one that ends 30 s after the start.
  EXPECT_EQ(sinceStart(calls.back().at), 30s);
  // One write at 0 ms and one after each millisecond up to and including 30000 ms makes 30001.
  EXPECT_EQ(port.count(PortStep::Write), 30001);
}

// The time limit counts only when a write leaves bytes over. In the second case 4 bytes are taken
// by 29.9 s and the other 5 by about 30.5 s, which completes the job; in the third, 5 bytes remain
// at 30 s, so the write times out and no end is sent.
TEST_F(CheckedWrite, TheLastBytesMayArriveAfterThirtySeconds) {
  struct Case {
    const char* what;
    std::uint32_t firstTakes;
    platform::Duration firstLasts;
    platform::Duration secondLasts;
    WriteOutcome outcome;
    int ends;
  };
  const Case cases[] = {
      {"one write that lasts 31 s", 9, 31s, 0s, WriteOutcome::Written, 1},
      {"the rest in a write that ends at 30.5 s", 4, 29900ms, 600ms, WriteOutcome::Written, 1},
      {"a first write past 30 s that leaves bytes", 4, 30s, 0s, WriteOutcome::WriteTimedOut, 0},
  };
  for (const auto& c : cases) {
    PortScript script;
    script.take = [&c](int call, std::uint32_t offered) { return call == 0 ? c.firstTakes : offered; };
    script.writeTakes = [&c](int call) { return call == 0 ? c.firstLasts : c.secondLasts; };
    script.clock = clock_;
    ScriptedPort port(script);
    EXPECT_EQ(bridge::writeChecked(port, kJob).outcome, c.outcome) << c.what;
    EXPECT_EQ(port.count(PortStep::End), c.ends) << c.what;
    start_ = platform::now();
  }
}

TEST_F(CheckedWrite, BluetoothPortsSettleBeforeTheBlock) {
  struct Case {
    const char* name;
    platform::Duration settle;
  };
  // The prefix is matched at the very start, in either letter case and with its colon: "Bt:" alone
  // settles, while "btx" and " BT:x" do not.
  const Case cases[] = {{"bt:x", 200ms}, {"BT:Printer1", 200ms}, {"Bt:", 200ms}, {"TCP:10.0.0.7", 0ms},
                        {"BLE:x", 0ms},  {"btx", 0ms},           {"", 0ms},      {" BT:x", 0ms}};
  for (const auto& c : cases) {
    // Read anew for each case, because the clock keeps the time that earlier cases spent settling.
    const platform::TimePoint before = platform::now();
    ScriptedPort port({});
    ASSERT_EQ(bridge::writeChecked(port, kJob, c.name).outcome, WriteOutcome::Written) << c.name;
    EXPECT_EQ(port.calls().front().at - before, c.settle) << c.name;
  }
}

TEST_F(CheckedWrite, ExceptionsOtherThanPortExceptionsPassThrough) {
  for (const PortStep step : {PortStep::Begin, PortStep::Write, PortStep::End}) {
    PortScript script;
    script.throwAt = step;
    script.foreignException = true;
    ScriptedPort port(script);
    // Turning such an exception into a PortFailure result would fail here, at whichever of the
    // three steps it was thrown.
    EXPECT_THROW(bridge::writeChecked(port, kJob), std::runtime_error) << tests::stepName(step);
  }
}

TEST_F(CheckedWrite, TheStatusOnlySequenceReadsTheStatusAroundTheWriteAndLooksAtNeither) {
  struct Case {
    const char* what;
    PortScript script;
    WriteOutcome outcome;
    const char* steps;
  };
  PortScript offline;
  offline.offlineInStatus = true;
  PortScript nothingTaken;
  nothingTaken.take = [](int, std::uint32_t) { return 0U; };
  PortScript firstStatusThrows;
  firstStatusThrows.throwAt = PortStep::Status;
  PortScript secondStatusThrows;
  secondStatusThrows.throwAt = PortStep::Status;
  secondStatusThrows.throwOnCall = 1;
  // An offline status changes nothing in the outcome, but a status call that throws is a port
  // failure, even after all the bytes were written.
  const Case cases[] = {
      {"online", {}, WriteOutcome::Written, "status write@0+9 status"},
      {"offline", offline, WriteOutcome::Written, "status write@0+9 status"},
      {"first status throws", firstStatusThrows, WriteOutcome::PortFailure, "status"},
      {"second status throws", secondStatusThrows, WriteOutcome::PortFailure, "status write@0+9 status"},
  };
  for (const auto& c : cases) {
    ScriptedPort port(c.script);
    EXPECT_EQ(bridge::writeStatusOnly(port, kJob).outcome, c.outcome) << c.what;
    EXPECT_EQ(port.steps(), c.steps) << c.what;
    EXPECT_EQ(port.count(PortStep::Begin) + port.count(PortStep::End), 0) << c.what;
  }

  ScriptedPort stuck(nothingTaken);
  EXPECT_EQ(bridge::writeStatusOnly(stuck, kJob).outcome, WriteOutcome::WriteTimedOut);
  // The second status is read only after a complete write, so a timeout leaves just the first.
  EXPECT_EQ(stuck.count(PortStep::Status), 1);
  // Measuring from the fixture's start works only while the cases above take no time on the test
  // clock.
  EXPECT_EQ(sinceStart(stuck.calls().back().at), 30s);
}

}  // namespace
