/*
 * Queues closures under a mutex and runs them on a thread with a GLib loop of its own. post()
 * appends to the queue, and schedule() attaches one idle source per batch; drain(), called by the
 * loop, takes the whole batch at once. stop() uses the same queue, so the quit comes after the
 * work ahead of it.
 */
#include "platform/bluetooth_le/glib_thread.h"

#include <glib.h>

namespace platform {

GLibThread::GLibThread() : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {}

GLibThread::~GLibThread() {
  stop();
  join();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

void GLibThread::start(std::function<void()> first, std::function<void()> last) {
  thread_ = std::thread([this, first = std::move(first), last = std::move(last)] {
    g_main_context_push_thread_default(context_);
    if (first) first();
    g_main_loop_run(loop_);
    if (last) last();
    // Dispatches whatever is still ready after the loop has quit, such as sources that last()
    // attached; FALSE keeps this from blocking once nothing is ready.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
  });
}

void GLibThread::join() {
  if (!thread_.joinable()) return;
  if (isCurrent()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

int GLibThread::drain(void* data) {
  auto* self = static_cast<GLibThread*>(data);
  std::deque<std::function<void()>> work;
  {
    // The batch is swapped out under the lock but runs without it, so work may call post() itself;
    // with scheduled_ cleared, that attaches a new source.
    std::lock_guard<std::mutex> g(self->mutex_);
    work.swap(self->work_);
    self->scheduled_ = false;
  }
  for (auto& w : work) w();
  return G_SOURCE_REMOVE;
}

void GLibThread::post(std::function<void()> work) {
  std::lock_guard<std::mutex> g(mutex_);
  if (stopped_) return;
  work_.push_back(std::move(work));
  schedule();
}

void GLibThread::schedule() {
  if (scheduled_) return;
  scheduled_ = true;
  GSource* source = g_idle_source_new();
  // An idle source starts at a lower priority, where busy default-priority sources could hold the
  // queue back.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, &GLibThread::drain, this, nullptr);
  g_source_attach(source, context_);
  g_source_unref(source);
}

void GLibThread::sync(const std::function<void()>& work) {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  post([&] {
    work();
    std::lock_guard<std::mutex> g(m);
    done = true;
    cv.notify_all();
  });
  std::unique_lock<std::mutex> l(m);
  cv.wait(l, [&] {
    if (done) return true;
    std::lock_guard<std::mutex> g(mutex_);
    return stopped_;
  });
}

void GLibThread::stop() {
  std::lock_guard<std::mutex> g(mutex_);
  if (stopped_) return;
  stopped_ = true;
  // After the work already queued; a loop that has not started yet quits as
  // soon as it does.
  work_.push_back([this] { g_main_loop_quit(loop_); });
  schedule();
}

}  // namespace platform
