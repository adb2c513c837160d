#include "platform/thread.h"

#include <future>

#include "platform/dispatch.h"

namespace platform {

namespace {
thread_local std::atomic<bool>* tCancelled = nullptr;
}

Thread::Thread(Closure body, std::string name) : state_(std::make_shared<State>()) {
  state_->body = std::move(body);
  state_->name = std::move(name);
  state_->loop = RunLoop::makeForThread();
}

Thread::~Thread() {
  cancel();
  if (!thread_.joinable()) {
    // Never started: nothing will run the loop, so it refuses work from now.
    state_->loop->finish();
    return;
  }
  if (thread_.get_id() == std::this_thread::get_id())
    thread_.detach();
  else
    thread_.join();
}

void Thread::start() {
  if (thread_.joinable() || state_->finished.load()) return;
  state_->executing.store(true, std::memory_order_release);
  thread_ = std::thread([state = state_] {
    tCancelled = &state->cancelled;
    state->loop->bindToCurrentThread();
    invokeGuarded(state->name.empty() ? std::string_view("thread") : std::string_view(state->name), state->body);
    state->body = nullptr;
    tCancelled = nullptr;
    state->executing.store(false, std::memory_order_release);
    state->finished.store(true, std::memory_order_release);
  });
}

void Thread::cancel() {
  state_->cancelled.store(true, std::memory_order_release);
  state_->loop->stop();
}

void Thread::join() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool Thread::currentIsCancelled() { return tCancelled && tCancelled->load(std::memory_order_acquire); }

MainLoopThread::MainLoopThread() {
  std::promise<void> designated;
  thread_ = std::thread([this, ready = designated.get_future()] {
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
