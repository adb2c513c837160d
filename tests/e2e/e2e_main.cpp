// The app with one more plugin, "Recorder", which the test pages tell what
// they received. The recorder checks it against what the native side knows,
// prints a report and ends the app with exit code 0 (all held) or 1.
//
// Expectations from the environment: E2E_EXPECT_TABLET (0 or 1) for the
// main test page; E2E_LISTEN_ADDRESS, the loopback address of this run's
// listener that nothing of the page may reach.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtk/gtk.h>

#include "app/app_delegate.h"
#include "platform/dispatch.h"
#include "platform/log.h"
#include "platform/run_loop.h"
#include "shell/application.h"
#include "shell/plugin.h"
#include "shell/plugin_registry.h"
#include "tests/e2e/device_rig.h"
#include "tests/e2e/printer_rig.h"
#include "tests/e2e/raster_rig.h"
#include "tests/e2e/sender_rig.h"

namespace {

using nlohmann::json;
using shell::CommandStatus;
using shell::InvokedCommand;
using shell::PluginResult;

const auto kProcessStart = std::chrono::steady_clock::now();

std::string listenAddress() {
  const char* address = std::getenv("E2E_LISTEN_ADDRESS");
  return address != nullptr && *address != '\0' ? address : "127.77.10.1";
}

// Log lines go to standard error as ever, and are kept for the checks.
class KeepingLogSink final : public platform::LogSink {
 public:
  void write(std::string_view line) override {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
  }
  int count(const std::string& fragment) const {
    std::lock_guard lock(mutex_);
    int found = 0;
    for (const auto& line : lines_) found += line.find(fragment) != std::string::npos ? 1 : 0;
    return found;
  }
  bool contains(const std::string& fragment) const { return count(fragment) > 0; }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

const std::shared_ptr<KeepingLogSink>& keptLog() {
  static const auto sink = std::make_shared<KeepingLogSink>();
  return sink;
}

// The main process's resident memory, now and at its peak, in KiB.
json memoryKiB() {
  std::ifstream status("/proc/self/status");
  json out = json::object();
  for (std::string line; std::getline(status, line);) {
    std::istringstream fields(line);
    std::string name;
    long kib = 0;
    fields >> name >> kib;
    if (name == "VmHWM:") out["peak"] = kib;
    if (name == "VmRSS:") out["now"] = kib;
  }
  return out;
}

// The window's web view.
GtkWidget* findWebView() {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* it = windows; it != nullptr && found == nullptr; it = it->next) {
    if (!GTK_IS_BIN(it->data)) continue;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(it->data));
    if (child != nullptr && std::string_view(G_OBJECT_TYPE_NAME(child)) == "WebKitWebView") found = child;
  }
  g_list_free(windows);
  return found;
}

// A mouse move to (x, y) in the view and a left click there, as the window
// system would deliver them.
bool clickAt(double x, double y) {
  GtkWidget* view = findWebView();
  GdkWindow* window = view != nullptr ? gtk_widget_get_window(view) : nullptr;
  if (window == nullptr) return false;
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(view)));
  int originX = 0;
  int originY = 0;
  gdk_window_get_origin(window, &originX, &originY);
  // Motion and button events name the place in fields of the same names.
  const auto place = [&](auto& located) {
    located.window = GDK_WINDOW(g_object_ref(window));
    located.time = GDK_CURRENT_TIME;
    located.x = x;
    located.y = y;
    located.x_root = originX + x;
    located.y_root = originY + y;
  };
  for (const GdkEventType type : {GDK_MOTION_NOTIFY, GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    if (type == GDK_MOTION_NOTIFY) {
      place(event->motion);
    } else {
      place(event->button);
      event->button.button = 1;
      if (type == GDK_BUTTON_RELEASE) event->button.state = GDK_BUTTON1_MASK;
    }
    gdk_event_set_device(event, pointer);
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  return true;
}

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
    addAction("finishHostile", &Recorder::finishHostile);
    addAction("listen", &Recorder::listen);
    addAction("timer", &Recorder::timer);
    addAction("click", &Recorder::click);
    addAction("waitForLog", &Recorder::waitForLog);
    addAction("memory", &Recorder::memory);
    addAction("resetPeakMemory", &Recorder::resetPeakMemory);
    addAction("makeFile", &Recorder::makeFile);
    addAction("loads", &Recorder::loads);
    addAction("hold", &Recorder::hold);
    addAction("releaseHeld", &Recorder::releaseHeld);
  }

  // [x, y]: clicks the view there, as a user would.
  void click(const InvokedCommand& command) {
    const json& x = command.argumentAtIndex(0);
    const json& y = command.argumentAtIndex(1);
    const bool clicked = x.is_number() && y.is_number() && clickAt(x.get<double>(), y.get<double>());
    commandDelegate().sendPluginResult(clicked ? PluginResult(CommandStatus::OK)
                                               : PluginResult::messageAsString(CommandStatus::Error, "no view"),
                                       command.callbackId());
  }

  // [fragment, count]: answers once the log holds `count` lines with the
  // fragment (checked at every call and every tick of the main run loop).
  void waitForLog(const InvokedCommand& command) {
    const json& text = command.argumentAtIndex(0);
    const std::string fragment = text.is_string() ? text.get<std::string>() : "";
    const int count = command.argumentAtIndex(1).is_number_integer() ? command.argumentAtIndex(1).get<int>() : 1;
    auto context = commandDelegatePointer();
    const std::string id = command.callbackId();
    platform::Timer::scheduled(
        std::chrono::milliseconds(20), true,
        [context, id, fragment, count](platform::Timer& t) {
          if (keptLog()->count(fragment) < count) return;
          t.invalidate();
          context->sendPluginResult(PluginResult(CommandStatus::OK), id);
        },
        platform::RunLoop::main());
  }

  void memory(const InvokedCommand& command) {
    commandDelegate().sendPluginResult(PluginResult::messageAsDictionary(CommandStatus::OK, memoryKiB()),
                                       command.callbackId());
  }

  // Starts the peak of the resident memory afresh from what is resident now.
  void resetPeakMemory(const InvokedCommand& command) {
    std::ofstream("/proc/self/clear_refs") << "5";
    memory(command);
  }

  // [name, bytes]: a file of zeros in the bundle (sparse, so quick to make
  // and taking no disk); answers its bundle address.
  void makeFile(const InvokedCommand& command) {
    const json& name = command.argumentAtIndex(0);
    const json& bytes = command.argumentAtIndex(1);
    const auto file = commandDelegate().bundleRoot() / (name.is_string() ? name.get<std::string>() : "");
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool made = fd >= 0 && bytes.is_number_unsigned() && ::ftruncate(fd, bytes.get<off_t>()) == 0;
    if (fd >= 0) ::close(fd);
    if (made) madeFiles_.push_back(file);
    commandDelegate().sendPluginResult(made ? PluginResult::messageAsString(CommandStatus::OK, file.string())
                                            : PluginResult::messageAsString(CommandStatus::Error, "cannot make it"),
                                       command.callbackId());
  }

  // How many times a page asked; once per load for a page that asks once.
  void loads(const InvokedCommand& command) {
    commandDelegate().sendPluginResult(PluginResult::messageAsInt(CommandStatus::OK, ++loads_), command.callbackId());
  }

  // Keeps the callback open without answering.
  void hold(const InvokedCommand& command) { held_.push_back(command.callbackId()); }

  // Answers every held callback (those of an earlier page must be dropped),
  // then this call with their ids.
  void releaseHeld(const InvokedCommand& command) {
    for (const auto& id : held_) {
      commandDelegate().sendPluginResult(PluginResult::messageAsString(CommandStatus::OK, "late"), id);
    }
    commandDelegate().sendPluginResult(PluginResult::messageAsArray(CommandStatus::OK, json(held_)),
                                       command.callbackId());
    held_.clear();
  }

  // [problems, log lines expected]: the end of a hostile page's run.
  void finishHostile(const InvokedCommand& command) {
    if (const json& page = command.argumentAtIndex(0); page.is_array()) {
      for (const auto& problem : page) fail("page: " + problem.dump());
    } else {
      fail("page: no list of problems");
    }
    if (const json& lines = command.argumentAtIndex(1); lines.is_array()) {
      for (const auto& line : lines) {
        const std::string text = line.is_string() ? line.get<std::string>() : line.dump();
        check("logged: " + text, json(keptLog()->contains(text)), json(true));
      }
    }
    if (listener_ >= 0) {
      check("no connection left the app", json(connectionsMade()), json(0));
      check("no datagram left the app", json(datagramsReceived()), json(0));
    }
    end(command);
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
    if (datagrams_ >= 0) ::close(datagrams_);
    for (const auto& file : madeFiles_) ::unlink(file.c_str());
  }

  // Opens a loopback listener that nothing of the page may reach, for TCP
  // and UDP on one port, and answers its address.
  void listen(const InvokedCommand& command) {
    const std::string host = listenAddress();
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    datagrams_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    socklen_t length = sizeof address;
    const auto* bound = reinterpret_cast<sockaddr*>(&address);
    if (listener_ < 0 || datagrams_ < 0 || ::bind(listener_, bound, sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::bind(datagrams_, bound, sizeof address) != 0) {
      commandDelegate().sendPluginResult(PluginResult::messageAsString(CommandStatus::Error, "cannot listen"),
                                         command.callbackId());
      return;
    }
    const std::string origin = "http://" + host + ":" + std::to_string(ntohs(address.sin_port));
    commandDelegate().sendPluginResult(PluginResult::messageAsString(CommandStatus::OK, origin), command.callbackId());
  }
  // Connections the listener got (each one a load that was not blocked).
  int connectionsMade() const {
    int count = 0;
    for (int fd; listener_ >= 0 && (fd = ::accept(listener_, nullptr, nullptr)) >= 0; ++count) ::close(fd);
    return count;
  }
  int datagramsReceived() const {
    int count = 0;
    char buffer[2048];
    while (datagrams_ >= 0 && ::recv(datagrams_, buffer, sizeof buffer, 0) >= 0) ++count;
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
    end(command);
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
  void end(const InvokedCommand& command) {
    std::printf("E2E %s (%d problems)\n", failures_ == 0 ? "PASSED" : "FAILED", failures_);
    std::fflush(stdout);
    commandDelegate().sendPluginResult(PluginResult(CommandStatus::OK), command.callbackId());
    shell::Application::shared().terminate(failures_ == 0 ? 0 : 1);
  }

  std::map<std::string, json> records_;
  json echoReceived_;
  std::optional<std::chrono::steady_clock::time_point> firstReply_;
  int failures_ = 0;
  int listener_ = -1;
  int datagrams_ = -1;
  int loads_ = 0;
  std::vector<std::string> held_;
  std::vector<std::filesystem::path> madeFiles_;
};

}  // namespace

int main(int argc, char** argv) {
  platform::setLogSink(keptLog());
  app::registerClasses();
  shell::PluginRegistry::shared().registerClass<Recorder>("TestRecorder");
  e2e::registerPrinterRig(shell::PluginRegistry::shared());
  e2e::registerSenderRig(shell::PluginRegistry::shared());
  e2e::registerDeviceRig(shell::PluginRegistry::shared());
  e2e::registerRasterRig(shell::PluginRegistry::shared());
  return shell::applicationMain(argc, argv, std::nullopt, "AppDelegate");
}
