/*
 * Feeds link bytes to a printer model and delivers its scheduled replies from a thread. The thread
 * sleeps until the next due time, or until a schedule change sets wake_, then runs what is due.
 * link_ is shared under mutex_, but connect, receive and disconnect are called with it released.
 */
#include "tools/emulator/model_serial_device.h"

namespace tools {

PrinterModelDevice::PrinterModelDevice(std::shared_ptr<PrinterModel> model) : model_(std::move(model)) {
  model_->onScheduleChange([this] {
    std::lock_guard<std::mutex> g(mutex_);
    wake_ = true;
    changed_.notify_all();
  });
  thread_ = std::thread([this] { run(); });
}

PrinterModelDevice::~PrinterModelDevice() {
  {
    std::lock_guard<std::mutex> g(mutex_);
    stop_ = true;
    changed_.notify_all();
  }
  // The thread must end before the members it uses go away, and the callback, which captures this,
  // must be removed for the same reason.
  thread_.join();
  model_->onScheduleChange(nullptr);
  unlink();
}

void PrinterModelDevice::link(std::function<void(const SimBytes&)> send) {
  unlink();
  const PrinterModel::LinkId id = model_->connect(PrinterModel::Channel::Print, std::move(send));
  std::lock_guard<std::mutex> g(mutex_);
  link_ = id;
}

void PrinterModelDevice::unlink() {
  std::optional<PrinterModel::LinkId> id;
  {
    std::lock_guard<std::mutex> g(mutex_);
    // Taking the id out under the lock means two calls cannot disconnect the same link.
    id.swap(link_);
  }
  if (id) model_->disconnect(*id);
}

void PrinterModelDevice::receive(const SimBytes& bytes) {
  std::optional<PrinterModel::LinkId> id;
  {
    std::lock_guard<std::mutex> g(mutex_);
    id = link_;
  }
  if (id) model_->receive(*id, bytes.data(), bytes.size());
}

bool PrinterModelDevice::replyDue() const {
  {
    std::lock_guard<std::mutex> g(mutex_);
    // During runDue the schedule alone may not show a reply that is still being sent.
    if (delivering_) return true;
  }
  const auto due = model_->nextDue();
  return due && *due <= model_->clock().now();
}

void PrinterModelDevice::run() {
  std::unique_lock<std::mutex> l(mutex_);
  while (!stop_) {
    const std::optional<platform::TimePoint> due = model_->nextDue();
    if (!due) {
      changed_.wait(l, [&] { return stop_ || wake_; });
    } else {
      model_->clock().waitUntil(changed_, l, *due, [&] { return stop_ || wake_; });
    }
    wake_ = false;
    if (stop_) break;
    delivering_ = true;
    // The schedule callback locks mutex_ itself, so holding it here could deadlock. A change
    // during runDue leaves wake_ set, and the next wait returns at once.
    l.unlock();
    model_->runDue();
    l.lock();
    delivering_ = false;
  }
}

}  // namespace tools
