/*
 * Checks when and on which thread an alert reaches the installed presenter: at once when shown on
 * the main thread, and through the main queue when shown from another. Shown collects the alerts
 * as text lines, and a scoped presenter puts it in place for one test. Tests that show alerts from
 * a thread must run the main loop before expecting a line.
 */
#include "platform/alert.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch.h"
#include "platform/log.h"
#include "platform/run_loop.h"
#include "tests/support/runtime.h"

namespace {

using platform::AlertView;

// What a presenter was shown, and whether on the main thread.
class Shown {
 public:
  // The presenter keeps a pointer to this object, so a Shown has to be declared before the scope
  // that installs it.
  platform::AlertPresenter presenter() {
    return [this](const AlertView& alert) {
      std::lock_guard guard(mutex_);
      lines_.push_back(alert.title() + "|" + alert.message() + "|" + alert.cancelButtonTitle());
      // One call off the main thread turns this false for good. It is also true when nothing was
      // presented, so check the lines as well.
      onMain_ = onMain_ && platform::isMainThread();
    };
  }
  std::vector<std::string> lines() const {
    std::lock_guard guard(mutex_);
    return lines_;
  }
  bool allOnMain() const {
    std::lock_guard guard(mutex_);
    return onMain_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  bool onMain_ = true;
};

TEST(AlertView, ShownFromAnotherThreadReachesThePresenterOnTheMainQueueAfterShowReturned) {
  Shown shown;
  platform::ScopedAlertPresenter scoped(shown.presenter());
  std::thread caller([] {
    AlertView("Printer Error", "Write port timed out", "OK").show();
    AlertView("Fail to Open Port", "", "OK").show();
  });
  // The main thread is blocked here, so the join returns only because show() does not wait for the
  // alert to be presented.
  caller.join();
  // Nothing is shown until the main loop runs.
  EXPECT_TRUE(shown.lines().empty());
  ASSERT_TRUE(tests::runMainUntil([&] { return shown.lines().size() == 2; }));
  EXPECT_EQ(shown.lines(), (std::vector<std::string>{"Printer Error|Write port timed out|OK", "Fail to Open Port||OK"}));
  EXPECT_TRUE(shown.allOnMain());
}

TEST(AlertView, ShownOnTheMainThreadIsPresentedAtOnce) {
  Shown shown;
  platform::ScopedAlertPresenter scoped(shown.presenter());
  AlertView("Title", "Message", "Close").show();
  EXPECT_EQ(shown.lines(), (std::vector<std::string>{"Title|Message|Close"}));
}

TEST(AlertView, TheProcessStartsWithALogLineAndNullRestoresIt) {
  platform::ScopedLogCapture log;
  Shown shown;
  {
    platform::ScopedAlertPresenter scoped(shown.presenter());
    // The null hides the recorder for the inner scope, and the alert goes to the log instead.
    platform::ScopedAlertPresenter restored(nullptr);
    AlertView("Printer Error", "Printer is offline (endCheckedBlock)", "OK").show();
  }
  EXPECT_TRUE(shown.lines().empty());
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"Alert: Printer Error: Printer is offline (endCheckedBlock) [OK]"}));
}

TEST(AlertView, APresenterThatThrowsLosesItsAlertAndTheMainLoopGoesOn) {
  platform::ScopedLogCapture log;
  platform::ScopedAlertPresenter scoped([](const AlertView&) -> void { throw std::runtime_error("no screen"); });
  bool after = false;
  std::thread caller([&] {
    AlertView("A", "B", "OK").show();
    // Queued behind the alert on the main queue, so it runs only if the loop got past the
    // exception.
    platform::DispatchQueue::main()->async([&] { after = true; });
  });
  caller.join();
  ASSERT_TRUE(tests::runMainUntil([&] { return after; }));
  EXPECT_TRUE(log.contains("no screen"));
}

}  // namespace
