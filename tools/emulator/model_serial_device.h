#pragma once
// The printer model behind a Bluetooth LE serial channel: each link of the
// channel is a print link of the model, and the model's later replies (the
// print latency, status on every change) are delivered by a thread of the
// device's own when the model's clock says they are due, so a model made
// with a TestClock gives them in virtual time.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "tools/emulator/bluetooth_le_simulator.h"
#include "tools/emulator/printer_model.h"

namespace tools {

class PrinterModelDevice final : public SerialDevice {
 public:
  explicit PrinterModelDevice(std::shared_ptr<PrinterModel> model);
  ~PrinterModelDevice() override;
  PrinterModelDevice(const PrinterModelDevice&) = delete;
  PrinterModelDevice& operator=(const PrinterModelDevice&) = delete;

  PrinterModel& model() { return *model_; }
  // True while a reply of the model is due and not yet sent.
  bool replyDue() const;

  void link(std::function<void(const SimBytes&)> send) override;
  void unlink() override;
  // The model's "drops the link after N bytes" fault is not carried here:
  // the radio simulator drops links itself.
  void receive(const SimBytes& bytes) override;

 private:
  void run();

  const std::shared_ptr<PrinterModel> model_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  bool wake_ = false;
  bool delivering_ = false;
  std::optional<PrinterModel::LinkId> link_;
  std::thread thread_;
};

}  // namespace tools
