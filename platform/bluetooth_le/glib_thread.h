#pragma once
// A thread that runs a GLib main loop on a main context of its own, and a
// queue of work for it. Work handed over with post() passes through our own
// lock, so the sanitizers see the hand-over (GLib's own locking is not
// instrumented).

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace platform {

class GLibThread {
 public:
  GLibThread();
  // Stops the loop once the work queued so far has run, and joins the thread; from
  // the thread itself, lets it end on its own.
  ~GLibThread();
  GLibThread(const GLibThread&) = delete;
  GLibThread& operator=(const GLibThread&) = delete;

  // Starts the thread: it makes the context its thread-default one, runs
  // first(), then the loop until stop, then last().
  void start(std::function<void()> first, std::function<void()> last);
  // Work posted after stop() is dropped.
  void post(std::function<void()> work);
  // Runs work on the thread and waits for it (not from the thread itself).
  void sync(const std::function<void()>& work);
  void stop();
  // Waits for the thread to end (stop first); from the thread itself, lets
  // it end on its own.
  void join();
  GMainContext* context() const { return context_; }
  bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  static int drain(void* self);
  void schedule();  // with mutex_ held

  GMainContext* context_;
  GMainLoop* loop_;
  std::thread thread_;
  std::mutex mutex_;
  std::deque<std::function<void()>> work_;
  bool scheduled_ = false;
  bool stopped_ = false;
};

}  // namespace platform
