#include "shell/dispatcher.h"

#include <thread>

namespace shell {

namespace {

// Placeholder until the platform queues are in.
class PlatformDispatcher final : public Dispatcher {
 public:
  void postToMain(std::function<void()> work) override { work(); }
  void runInBackground(std::function<void()> work) override { std::thread(std::move(work)).detach(); }
  bool isMainThread() const override { return true; }
};

}  // namespace

std::shared_ptr<Dispatcher> platformDispatcher() {
  static const auto dispatcher = std::make_shared<PlatformDispatcher>();
  return dispatcher;
}

}  // namespace shell
