#pragma once
// An alert view: a title, a message and one cancel button that dismisses it,
// with no delegate, so nothing learns when it goes. show() presents it on the
// main thread: at once when called there, else from the main queue, and
// returns without waiting for it to be seen or dismissed.
//
// How an alert is presented is the presenter's part. The process starts with
// one that writes a log line ("Alert: <title>: <message> [<button>]"); a
// desktop host installs one that shows a dialog over its window, and tests
// install one that records. The presenter always runs on the main thread.

#include <functional>
#include <string>

namespace platform {

class AlertView {
 public:
  AlertView(std::string title, std::string message, std::string cancelButtonTitle);

  const std::string& title() const { return title_; }
  const std::string& message() const { return message_; }
  const std::string& cancelButtonTitle() const { return cancelButtonTitle_; }

  // Hands a copy of the alert to the presenter on the main thread.
  void show() const;

 private:
  std::string title_;
  std::string message_;
  std::string cancelButtonTitle_;
};

using AlertPresenter = std::function<void(const AlertView& alert)>;

// The log-line presenter the process starts with.
void logAlert(const AlertView& alert);

// Installs a presenter for the process (null restores logAlert); returns the
// one it replaces. An alert already on its way to the main queue meets the
// presenter installed when it gets there.
AlertPresenter setAlertPresenter(AlertPresenter presenter);

// Installs a presenter for the life of a scope.
class ScopedAlertPresenter {
 public:
  explicit ScopedAlertPresenter(AlertPresenter presenter) : previous_(setAlertPresenter(std::move(presenter))) {}
  ~ScopedAlertPresenter() { setAlertPresenter(std::move(previous_)); }
  ScopedAlertPresenter(const ScopedAlertPresenter&) = delete;
  ScopedAlertPresenter& operator=(const ScopedAlertPresenter&) = delete;

 private:
  AlertPresenter previous_;
};

}  // namespace platform
