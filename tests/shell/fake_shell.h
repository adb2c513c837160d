#pragma once
// A web view, a dispatcher and plugins for driving the shell core without a
// window. The test thread plays the main thread: closures posted to main
// wait until the test drains them.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/dispatcher.h"
#include "shell/plugin.h"
#include "shell/web_view.h"

namespace {

class ManualDispatcher final : public shell::Dispatcher {
 public:
  ManualDispatcher() : mainThread_(std::this_thread::get_id()) {}

  void postToMain(std::function<void()> work) override {
    {
      std::lock_guard lock(mutex_);
      main_.push_back(std::move(work));
    }
    posted_.notify_all();
  }
  void runInBackground(std::function<void()> work) override {
    std::lock_guard lock(mutex_);
    workers_.emplace_back(std::move(work));
  }
  bool isMainThread() const override { return std::this_thread::get_id() == mainThread_; }

  // Runs what is queued for main, including what those closures post.
  // Returns how many ran.
  int drainMain() {
    int count = 0;
    for (;;) {
      std::function<void()> work;
      {
        std::lock_guard lock(mutex_);
        if (main_.empty()) return count;
        work = std::move(main_.front());
        main_.pop_front();
      }
      work();
      ++count;
    }
  }
  // Waits until at least `count` closures are queued for main.
  void waitForPosted(std::size_t count) {
    std::unique_lock lock(mutex_);
    posted_.wait(lock, [&] { return main_.size() >= count; });
  }
  void joinWorkers() {
    std::vector<std::thread> workers;
    {
      std::lock_guard lock(mutex_);
      workers.swap(workers_);
    }
    for (auto& t : workers) t.join();
  }
  ~ManualDispatcher() override { joinWorkers(); }

 private:
  std::thread::id mainThread_;
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> main_;
  std::vector<std::thread> workers_;
};

// Records what reaches the page.
class FakeWebView final : public shell::WebView {
 public:
  struct Delivery {
    nlohmann::json payload;
    std::string raw;
    std::thread::id thread;
  };

  void loadStartPage(const std::string& uri) override { loaded.push_back(uri); }
  void deliverResult(const std::string& payload) override {
    deliveries.push_back({nlohmann::json::parse(payload), payload, std::this_thread::get_id()});
  }
  void show() override { ++shown; }

  std::vector<std::string> loaded;
  std::vector<Delivery> deliveries;
  int shown = 0;
};

}  // namespace
