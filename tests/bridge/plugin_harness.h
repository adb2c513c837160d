#pragma once
// Driving the printing plugin without a shell: a context that queues the
// background closures until the test runs them and keeps every result sent,
// and port registries that hand out scripted ports.

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "bridge/vuva_prnt.h"
#include "printer/ioport/facade/transport_factories.h"
#include "shell/invoked_command.h"
#include "shell/shell_context.h"
#include "tests/bridge/scripted_port.h"

namespace tests {

struct SentResult {
  std::string callbackId;
  shell::CommandStatus status;
  nlohmann::json message;
  bool keepCallback;
  int probed;  // what the context's probe gave as the result was sent
};

class QueuedContext final : public shell::ShellContext {
 public:
  void sendPluginResult(const shell::PluginResult& result, const std::string& callbackId) override {
    std::lock_guard guard(mutex_);
    results_.push_back({callbackId, result.status(), result.message(), result.keepCallback(), probe ? probe() : 0});
  }
  void runInBackground(std::function<void()> work) override {
    std::lock_guard guard(mutex_);
    queued_.push_back(std::move(work));
  }
  std::filesystem::path bundleRoot() const override {
    std::lock_guard guard(mutex_);
    return bundleRoot_;
  }
  void setBundleRoot(std::filesystem::path root) {
    std::lock_guard guard(mutex_);
    bundleRoot_ = std::move(root);
  }

  std::size_t queued() const {
    std::lock_guard guard(mutex_);
    return queued_.size();
  }
  // Runs the oldest queued closure; false when none is queued.
  bool runOne() {
    std::function<void()> work;
    {
      std::lock_guard guard(mutex_);
      if (queued_.empty()) return false;
      work = std::move(queued_.front());
      queued_.pop_front();
    }
    work();
    return true;
  }
  // Runs closures, and those they queue, until none is left; their number.
  int runAll() {
    int n = 0;
    while (runOne()) ++n;
    return n;
  }
  std::vector<SentResult> results() const {
    std::lock_guard guard(mutex_);
    return results_;
  }

  // Sampled as each result is sent, for SentResult::probed (the ports
  // released by then, say).
  std::function<int()> probe;

 private:
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> queued_;
  std::vector<SentResult> results_;
  std::filesystem::path bundleRoot_;
};

// A port registry that gives one scripted port per open, records what it was
// asked, and counts the releases of each port.
class ScriptedRegistry {
 public:
  struct Open {
    std::optional<std::string> portName;
    std::optional<std::string> portSettings;
    std::uint32_t timeoutMillis;
  };

  // Opens give no port while `refuse` holds; a missing name never opens.
  PortScript script;
  bool refuse = false;

  bridge::VuvaPRNT::PortRegistry registry() {
    return {[this](const std::optional<std::string>& name, const std::optional<std::string>& settings,
                   std::uint32_t timeout) -> std::shared_ptr<printer::DAZera> {
              std::lock_guard guard(mutex_);
              opens_.push_back({name, settings, timeout});
              if (refuse || !name) return nullptr;
              ports_.push_back(std::make_shared<ScriptedPort>(script));
              releases_.push_back(0);
              return ports_.back();
            },
            [this](std::shared_ptr<printer::DAZera>& port) {
              std::lock_guard guard(mutex_);
              for (std::size_t i = 0; i < ports_.size(); ++i) {
                if (ports_[i] == port) ++releases_[i];
              }
              port.reset();
            }};
  }

  std::vector<Open> opens() const {
    std::lock_guard guard(mutex_);
    return opens_;
  }
  std::shared_ptr<ScriptedPort> port(std::size_t i = 0) const {
    std::lock_guard guard(mutex_);
    return i < ports_.size() ? ports_[i] : nullptr;
  }
  std::vector<int> releases() const {
    std::lock_guard guard(mutex_);
    return releases_;
  }
  int releaseCount() const {
    int n = 0;
    for (int r : releases()) n += r;
    return n;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Open> opens_;
  std::vector<std::shared_ptr<ScriptedPort>> ports_;
  std::vector<int> releases_;
};

// Makes the facade's negotiated LAN ports scripted ones for a scope, so that
// a device monitor with "WL" settings opens one.
class ScopedScriptedLanPorts {
 public:
  explicit ScopedScriptedLanPorts(PortScript script)
      : scoped_([this, script] {
          printer::PortTransportFactories f = printer::DAZera::transportFactories();
          f.wiFiPort = [this, script](const std::string&, std::uint32_t, bool, bool) {
            auto port = std::make_shared<ScriptedPort>(script);
            std::lock_guard guard(mutex_);
            last_ = port;
            return port;
          };
          return f;
        }()) {}

  std::shared_ptr<ScriptedPort> last() const {
    std::lock_guard guard(mutex_);
    return last_;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<ScriptedPort> last_;
  printer::ScopedTransportFactories scoped_;
};

inline shell::InvokedCommand pageCall(const std::string& action, nlohmann::json arguments,
                                      const std::string& callbackId = "VuvaPRNT.test.1") {
  return shell::InvokedCommand(callbackId, "VuvaPRNT", action, std::move(arguments));
}

}  // namespace tests
