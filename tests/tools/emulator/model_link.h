#pragma once
// A printer model on a test clock with one link, and everything the link
// was sent.

#include <memory>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "tools/emulator/printer_model.h"

namespace tests {

struct ModelLink {
  ModelLink(const tools::PrinterSettings& settings, tools::PrinterModel::Channel channel) : model(settings, clock) {
    open(channel);
  }
  // The link anew on a channel, in place of the one before.
  void open(tools::PrinterModel::Channel channel) {
    if (id != 0) model.disconnect(id);
    id = model.connect(channel, [this](const tools::EmulatorBytes& r) {
      std::lock_guard<std::mutex> g(mutex);
      got.insert(got.end(), r.begin(), r.end());
    });
  }
  bool feed(const std::string& bytes) {
    return model.receive(id, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  // What the link was sent since the last take.
  std::string take() {
    std::lock_guard<std::mutex> g(mutex);
    std::string s(got.begin(), got.end());
    got.clear();
    return s;
  }

  std::shared_ptr<platform::TestClock> clock = std::make_shared<platform::TestClock>();
  tools::PrinterModel model;
  tools::PrinterModel::LinkId id = 0;
  std::mutex mutex;
  tools::EmulatorBytes got;
};

}  // namespace tests
