#pragma once
// The shell core without a window, for benchmarks of page calls: a view
// controller on a configuration of its own, a web view that only counts what
// reaches it, and a round trip of one page message up to its answer.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/dispatch.h"
#include "platform/run_loop.h"
#include "shell/view_controller.h"
#include "tests/support/temp_dir.h"

namespace bench {

class CountingView final : public shell::WebView {
 public:
  void loadStartPage(const std::string&) override {}
  void deliverResult(const std::string& payload) override {
    ++delivered;
    bytes += payload.size();
    last = payload;
  }
  void show() override {}
  std::size_t delivered = 0;
  std::size_t bytes = 0;
  std::string last;
};

class ShellCore {
 public:
  // `plugins`: the configuration's plugin map as JSON text; the classes
  // come from `registry`, which must outlive the core.
  ShellCore(const std::string& plugins, shell::PluginRegistry& registry) : dir_("bench_shell_core") {
    dir_.write("config.json", R"({"plugins": )" + plugins + "}");
    dir_.write("www/index.html", "<!DOCTYPE html>\n");
    shell::ShellEnvironment env;
    env.makeWebView = [this](shell::WebViewDelegate&, const shell::WebViewOptions&) {
      auto made = std::make_unique<CountingView>();
      view_ = made.get();
      return made;
    };
    env.configPath = dir_ / "config.json";
    env.registry = &registry;
    env.dispatcher = shell::platformDispatcher();
    controller_ = std::make_shared<shell::ShellViewController>(std::move(env));
    controller_->loadViewIfNeeded();
  }

  // Sends the message and serves the main loop until an answer has reached
  // the view, and gives that answer. What is due runs at once; when nothing
  // is, the loop waits for work instead of spinning, so that the runner's
  // threads keep the machine.
  const std::string& roundTrip(const std::string& message) {
    const std::size_t before = view_->delivered;
    controller_->didReceiveScriptMessage(message);
    serveUntilDelivered(before + 1);
    return view_->last;
  }
  // Serves the main loop as roundTrip does until the view has received n
  // results in all.
  void serveUntilDelivered(std::size_t n) {
    while (view_->delivered < n) {
      if (!platform::drainMainQueue()) {
        platform::RunLoop::main()->runOnce(platform::deadlineAfter(std::chrono::seconds(1)));
      }
    }
  }
  const CountingView& view() const { return *view_; }
  shell::ShellViewController& controller() { return *controller_; }

 private:
  tests::TempDir dir_;
  CountingView* view_ = nullptr;
  std::shared_ptr<shell::ShellViewController> controller_;
};

}  // namespace bench
