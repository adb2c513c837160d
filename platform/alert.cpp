/*
 * Routes an alert to whichever presenter is installed, on the main thread. AlertView::show chooses
 * between a direct call and the main queue, and both ways meet in present(), which copies the
 * presenter under presenterLock and calls it once the lock is free, so a presenter may itself
 * install another.
 */
#include "platform/alert.h"

#include <mutex>
#include <utility>

#include "platform/closure.h"
#include "platform/dispatch.h"
#include "platform/log.h"

namespace platform {

namespace {

std::mutex& presenterLock() {
  static std::mutex lock;
  return lock;
}

AlertPresenter& installedPresenter() {
  static AlertPresenter presenter = logAlert;
  return presenter;
}

AlertPresenter presenter() {
  std::lock_guard guard(presenterLock());
  return installedPresenter();
}

// On the main thread. A presenter that throws loses its alert, not the
// main loop.
void present(const AlertView& alert) {
  const AlertPresenter show = presenter();
  invokeGuarded("the alert presenter", [&] { show(alert); });
}

}  // namespace

AlertView::AlertView(std::string title, std::string message, std::string cancelButtonTitle)
    : title_(std::move(title)), message_(std::move(message)), cancelButtonTitle_(std::move(cancelButtonTitle)) {}

void AlertView::show() const {
  if (isMainThread()) {
    present(*this);
    return;
  }
  DispatchQueue::main()->async([alert = *this] { present(alert); });
}

void logAlert(const AlertView& alert) {
  log("Alert: " + alert.title() + ": " + alert.message() + " [" + alert.cancelButtonTitle() + "]");
}

// The swap leaves the old presenter in replacement, so it goes back to the caller instead of being
// destroyed under the lock.
AlertPresenter setAlertPresenter(AlertPresenter replacement) {
  if (!replacement) replacement = logAlert;
  std::lock_guard guard(presenterLock());
  std::swap(installedPresenter(), replacement);
  return replacement;
}

}  // namespace platform
