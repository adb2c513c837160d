// The app with one more plugin, "Recorder", which the test page tells what
// it received. The recorder checks it against what the native side knows,
// prints a report and ends the app with exit code 0 (all held) or 1.
//
// Expectations from the environment: E2E_EXPECT_TABLET (0 or 1).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/app_delegate.h"
#include "platform/dispatch.h"
#include "platform/run_loop.h"
#include "shell/application.h"
#include "shell/plugin.h"
#include "shell/plugin_registry.h"
#include "tests/e2e/printer_rig.h"

namespace {

using nlohmann::json;
using shell::CommandStatus;
using shell::InvokedCommand;
using shell::PluginResult;

constexpr const char* kListenAddress = "127.77.10.1";
const auto kProcessStart = std::chrono::steady_clock::now();

// Texts that break naive script splicing; the page echoes them through the
// bridge and back.
json awkwardTexts() {
  return json::array({"</script><script>window.spliced = true</script>", "line\u2028sep", "para\u2029sep",
                      "quote\" back\\slash 'apos' `tick` ${x}", "emoji \U0001F9FE receipt", std::string("nul\0end", 7),
                      "<!-- -->", "\u00e9\u20ac\u00a5", ""});
}

class Recorder : public shell::Plugin {
 public:
  Recorder() {
    addAction("echo", &Recorder::echo);
    addAction("echoAwkward", &Recorder::echoAwkward);
    addAction("events", &Recorder::events);
    addAction("record", &Recorder::record);
    addAction("finish", &Recorder::finish);
    addAction("listen", &Recorder::listen);
    addAction("timer", &Recorder::timer);
  }

  // Answers from a main run loop timer three ticks of 40 ms later, and
  // tells whether it fired on the main thread.
  void timer(const InvokedCommand& command) {
    auto context = commandDelegatePointer();
    const std::string id = command.callbackId();
    auto ticks = std::make_shared<int>(0);
    platform::Timer::scheduled(
        std::chrono::milliseconds(40), true,
        [context, id, ticks](platform::Timer& t) {
          if (++*ticks < 3) return;
          t.invalidate();
          context->sendPluginResult(PluginResult::messageAsInt(CommandStatus::OK, platform::isMainThread() ? 3 : -1),
                                    id);
        },
        platform::RunLoop::main());
  }
  ~Recorder() override {
    if (listener_ >= 0) ::close(listener_);
  }

  // Opens a loopback listener that nothing of the page may reach, and
  // answers its address.
  void listen(const InvokedCommand& command) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, kListenAddress, &address.sin_addr);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      commandDelegate().sendPluginResult(PluginResult::messageAsString(CommandStatus::Error, "cannot listen"),
                                         command.callbackId());
      return;
    }
    const std::string origin = std::string("http://") + kListenAddress + ":" + std::to_string(ntohs(address.sin_port));
    commandDelegate().sendPluginResult(PluginResult::messageAsString(CommandStatus::OK, origin), command.callbackId());
  }
  // Connections the listener got (each one a load that was not blocked).
  int connectionsMade() const {
    int count = 0;
    for (int fd; listener_ >= 0 && (fd = ::accept(listener_, nullptr, nullptr)) >= 0; ++count) ::close(fd);
    return count;
  }

  void echo(const InvokedCommand& command) {
    commandDelegate().sendPluginResult(PluginResult::messageAsArray(CommandStatus::OK, command.arguments()),
                                       command.callbackId());
  }

  // As echo; remembers what arrived for the check at the end.
  void echoAwkward(const InvokedCommand& command) {
    echoReceived_ = command.arguments();
    echo(command);
  }

  // Three kept results and a last one, all from the background runner.
  void events(const InvokedCommand& command) {
    auto context = commandDelegatePointer();
    const std::string id = command.callbackId();
    context->runInBackground([context, id] {
      for (int i = 0; i < 3; ++i) {
        auto result = PluginResult::messageAsInt(CommandStatus::OK, i);
        result.setKeepCallback(true);
        context->sendPluginResult(result, id);
      }
      context->sendPluginResult(PluginResult::messageAsString(CommandStatus::OK, "done"), id);
      // Must be dropped: the callback is closed.
      context->sendPluginResult(PluginResult::messageAsString(CommandStatus::OK, "after done"), id);
    });
  }

  // [name, value]
  void record(const InvokedCommand& command) {
    const json& name = command.argumentAtIndex(0);
    if (name.is_string()) {
      records_[name.get<std::string>()] = command.argumentAtIndex(1);
      if (name == "firstReply") firstReply_ = std::chrono::steady_clock::now();
    }
    commandDelegate().sendPluginResult(PluginResult(CommandStatus::OK), command.callbackId());
  }

  void finish(const InvokedCommand& command) {
    check("echo received natively", echoReceived_, json(awkwardTexts()));
    const char* expectTablet = std::getenv("E2E_EXPECT_TABLET");
    check("isTabletDevice", record("isTablet"),
          json{{"ok", true}, {"value", expectTablet ? std::atoi(expectTablet) : 0}});
    check("awkward texts back", record("echo"), json{{"ok", true}, {"value", awkwardTexts()}});
    check("nothing spliced", record("spliced"), json(false));
    check("printing plugin without a printer", record("printer"),
          json{{"ok", false},
               {"status", 9},
               {"message", "Not connected: Please connect to the printer before sending commands."}});
    check("unknown action", record("unknownAction"),
          json{{"ok", false}, {"status", 3}, {"message", "Invalid action: IsTablet.nope"}});
    check("unknown plugin", record("unknownPlugin"),
          json{{"ok", false}, {"status", 2}, {"message", "Class not found: Nobody"}});
    check("kept callback", record("events"), json::array({0, 1, 2, "done"}));
    check("outside loads fail", record("outsideLoads"), json{{"image", "error"}, {"fetch", "error"}});
    check("outside loads never left the app", json(connectionsMade()), json(0));
    check("the page reads its own files", record("bundleFetch"), json{{"from", "the bundle"}, {"text", "\u00e9\u20ac"}});
    check("main run loop timer", record("timer"), json{{"ok", true}, {"value", 3}});
    check("navigation refused", record("stillHere"), json(true));
    check("round trips", record("roundTrips").is_object() ? json(true) : json(false), json(true));
    if (const json& page = command.argumentAtIndex(0); page.is_array()) {
      for (const auto& problem : page) fail("page: " + problem.dump());
    }

    if (firstReply_) {
      std::printf("E2E figure: start-up to the first reply on the page: %.1f ms\n",
                  std::chrono::duration<double, std::milli>(*firstReply_ - kProcessStart).count());
    }
    if (const json& trips = record("roundTrips"); trips.is_object()) {
      std::printf("E2E figure: call-and-reply round trip: %s us mean over %s calls\n",
                  trips.value("meanMicros", json()).dump().c_str(), trips.value("count", json()).dump().c_str());
    }
    std::printf("E2E %s (%d problems)\n", failures_ == 0 ? "PASSED" : "FAILED", failures_);
    std::fflush(stdout);
    commandDelegate().sendPluginResult(PluginResult(CommandStatus::OK), command.callbackId());
    shell::Application::shared().terminate(failures_ == 0 ? 0 : 1);
  }

 private:
  const json& record(const std::string& name) const {
    static const json kMissing = "(not recorded)";
    const auto it = records_.find(name);
    return it == records_.end() ? kMissing : it->second;
  }
  void check(const std::string& what, const json& got, const json& expected) {
    if (got == expected) {
      std::printf("E2E ok: %s\n", what.c_str());
    } else {
      fail(what + ": got " + got.dump() + ", expected " + expected.dump());
    }
  }
  void fail(const std::string& text) {
    std::printf("E2E FAIL: %s\n", text.c_str());
    ++failures_;
  }

  std::map<std::string, json> records_;
  json echoReceived_;
  std::optional<std::chrono::steady_clock::time_point> firstReply_;
  int failures_ = 0;
  int listener_ = -1;

};

}  // namespace

int main(int argc, char** argv) {
  app::registerClasses();
  shell::PluginRegistry::shared().registerClass<Recorder>("TestRecorder");
  e2e::registerPrinterRig(shell::PluginRegistry::shared());
  return shell::applicationMain(argc, argv, std::nullopt, "AppDelegate");
}
