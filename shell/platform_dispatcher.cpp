#include "shell/dispatcher.h"

#include "platform/dispatch.h"

namespace shell {

namespace {

// The main queue and the global concurrent queue of the platform runtime.
class PlatformDispatcher final : public Dispatcher {
 public:
  void postToMain(std::function<void()> work) override { platform::DispatchQueue::main()->async(std::move(work)); }
  void runInBackground(std::function<void()> work) override {
    platform::DispatchQueue::global()->async(std::move(work));
  }
  bool isMainThread() const override { return platform::isMainThread(); }
};

}  // namespace

std::shared_ptr<Dispatcher> platformDispatcher() {
  static const auto dispatcher = std::make_shared<PlatformDispatcher>();
  return dispatcher;
}

}  // namespace shell
