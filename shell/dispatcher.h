#pragma once
// Where the shell runs its work: the main thread and the background runner.

#include <functional>
#include <memory>

namespace shell {

class Dispatcher {
 public:
  virtual ~Dispatcher() = default;
  // Runs a closure later on the main thread; closures run in posting order.
  virtual void postToMain(std::function<void()> work) = 0;
  // Runs a closure on the background runner.
  virtual void runInBackground(std::function<void()> work) = 0;
  virtual bool isMainThread() const = 0;
};

// The platform's main queue and global concurrent queue.
std::shared_ptr<Dispatcher> platformDispatcher();

}  // namespace shell
