#pragma once
// A printer model on a test clock for the model's tests, and what its links
// were sent.

#include <chrono>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "tools/emulator/printer_model.h"

namespace model_test {

using namespace std::chrono_literals;
using tools::EmulatorBytes;
using tools::PrinterModel;

// A model on a test clock, and what its links were sent.
struct Bench {
  explicit Bench(tools::PrinterSettings settings)
      : clock(std::make_shared<platform::TestClock>()), model(std::move(settings), clock) {}

  PrinterModel::LinkId connect(PrinterModel::Channel channel = PrinterModel::Channel::Print) {
    const std::size_t slot = replies.size();
    replies.emplace_back();
    return model.connect(channel, [this, slot](const EmulatorBytes& r) {
      std::lock_guard<std::mutex> g(mutex);
      replies[slot].push_back(r);
    });
  }
  bool feed(PrinterModel::LinkId link, const EmulatorBytes& bytes) {
    return model.receive(link, bytes.data(), bytes.size());
  }
  // Everything a link was sent, oldest first, and forgets it.
  std::vector<EmulatorBytes> take(std::size_t slot = 0) {
    std::lock_guard<std::mutex> g(mutex);
    return std::exchange(replies[slot], {});
  }
  void pass(platform::Duration d) {
    clock->advance(d);
    model.runDue();
  }

  std::shared_ptr<platform::TestClock> clock;
  PrinterModel model;
  std::mutex mutex;
  std::vector<std::vector<EmulatorBytes>> replies;  // per link, in connect order
};

inline tools::PrinterSettings of(tools::EmulatedPrinter printer, std::chrono::milliseconds latency = 0ms) {
  tools::PrinterSettings s;
  s.printer = printer;
  s.printLatency = latency;
  return s;
}

}  // namespace model_test
