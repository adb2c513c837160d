/*
 * Runs closures on threads that each own a run loop, and lends the main-thread role to a helper
 * thread. Ending either kind of thread takes two steps, setting a flag that the body or loop tests
 * and stopping the run loop, so that a long runFor() returns and the flag is seen.
 */
#include "platform/thread.h"

#include <future>

#include "platform/dispatch.h"

namespace platform {

namespace {
thread_local Thread* tThread = nullptr;
}

Thread::Thread(Closure body, std::string name)
    : body_(std::move(body)), name_(std::move(name)), loop_(RunLoop::makeForThread()) {}

Thread::~Thread() {
  cancel();
  if (!thread_.joinable()) {
    // Never started: nothing will run the loop, so it refuses work from now.
    loop_->finish();
    return;
  }
  if (thread_.get_id() == std::this_thread::get_id())
    thread_.detach();
  else
    thread_.join();
}

void Thread::start() {
  // finished_ stays true once the body has ended, so the body runs at most once, even after join()
  // has made thread_ unjoinable again.
  if (thread_.joinable() || finished_.load()) return;
  executing_.store(true, std::memory_order_release);
  thread_ = std::thread([this] {
    tThread = this;
    loop_->bindToCurrentThread();
    invokeGuarded(name_.empty() ? std::string_view("thread") : std::string_view(name_), body_);
    // Destroys the closure's captures on this thread, before isFinished() can turn true.
    body_ = nullptr;
    tThread = nullptr;
    executing_.store(false, std::memory_order_release);
    finished_.store(true, std::memory_order_release);
  });
}

void Thread::cancel() {
  cancelled_.store(true, std::memory_order_release);
  loop_->stop();
}

void Thread::join() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool Thread::currentIsCancelled() { return tThread && tThread->isCancelled(); }

MainLoopThread::MainLoopThread() {
  std::promise<void> designated;
  thread_ = std::thread([this, ready = designated.get_future()] {
    // Waits until the constructor has designated this thread's id, so the main loop is not run
    // here before that.
    ready.wait();
    auto loop = RunLoop::main();
    while (!stop_.load(std::memory_order_acquire)) loop->runFor(std::chrono::hours(1));
  });
  previous_ = setMainThread(thread_.get_id());
  designated.set_value();
}

MainLoopThread::~MainLoopThread() {
  // Stopped from inside the loop, so that no stop request is left behind
  // for the next run of the main loop.
  RunLoop::main()->perform([this] {
    stop_.store(true, std::memory_order_release);
    RunLoop::main()->stop();
  });
  thread_.join();
  setMainThread(previous_);
}

void MainLoopThread::runAndWait(const Closure& work) { RunLoop::main()->performAndWait(work); }

}  // namespace platform
