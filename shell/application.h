#pragma once
// The application: its command line, its host (the windowing toolkit), the
// application delegate and the main loop.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/dispatcher.h"
#include "shell/view_controller.h"
#include "shell/web_view.h"

namespace shell {

// The command line:
//   --config=FILE          configuration file (default: config.json beside the program)
//   --start-page=FILE      a page to start on; its folder becomes the bundle
//                          (for a link, the folder of the file it leads to)
//   --device-idiom=IDIOM   unspecified, phone, pad, tv, carPlay, mac or a number
//   --watchdog=SECONDS     end the process with exit code 124 if it still runs then
//   --help
struct LaunchOptions {
  std::filesystem::path configPath;
  std::optional<std::filesystem::path> startPage;
  std::optional<std::string> deviceIdiom;
  std::optional<double> watchdogSeconds;
  bool help = false;

  // Reads the arguments after the program name. On failure gives nothing
  // and sets `error`. `programDirectory` supplies the default config path.
  static std::optional<LaunchOptions> parse(const std::vector<std::string>& arguments,
                                            const std::filesystem::path& programDirectory, std::string& error);
  static const char* usage();
};

// The windowing toolkit: makes web views and runs the main loop.
class Host {
 public:
  virtual ~Host() = default;
  // What keeps the host from showing a page (no display, a folder it must
  // write to and cannot), as one line; nothing when it can start.
  virtual std::optional<std::string> startupError() { return std::nullopt; }
  virtual std::unique_ptr<WebView> createWebView(WebViewDelegate& delegate, const WebViewOptions& options) = 0;
  virtual std::shared_ptr<Dispatcher> dispatcher() = 0;
  // Runs the main loop until terminate; returns the exit code.
  virtual int run() = 0;
  // Ends the main loop with an exit code. Main thread.
  virtual void terminate(int exitCode) = 0;
};

class Application {
 public:
  // The exit code of a start that cannot show the page: a bad command line,
  // configuration or start page, or a host that cannot start.
  static constexpr int kStartupErrorExitCode = 2;

  Application(Host& host, LaunchOptions options, PluginRegistry& registry);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The running application. Only valid inside runApplication.
  static Application& shared();
  static bool hasShared();

  Host& host() const { return host_; }
  const LaunchOptions& launchOptions() const { return options_; }
  // What a view controller made without arguments uses.
  ShellEnvironment environment() const;
  // Ends the main loop with an exit code; callable from any thread.
  void terminate(int exitCode) const;

 private:
  Host& host_;
  LaunchOptions options_;
  PluginRegistry& registry_;
  Application* previous_;
};

class Window;

// The base of the program's application delegate. The base launch makes
// the window, uses the view controller already set (or makes a shell view
// controller), makes it the window's root and shows the window.
class ShellAppDelegate {
 public:
  virtual ~ShellAppDelegate();
  virtual bool application(Application& application, const LaunchOptions& didFinishLaunchingWithOptions);

  std::shared_ptr<Window> window;
  std::shared_ptr<ShellViewController> viewController;
};

class Window {
 public:
  void setRootViewController(std::shared_ptr<ShellViewController> controller) {
    rootViewController_ = std::move(controller);
  }
  const std::shared_ptr<ShellViewController>& rootViewController() const { return rootViewController_; }
  // Loads the root controller's view and shows it.
  void makeKeyAndVisible();

 private:
  std::shared_ptr<ShellViewController> rootViewController_;
};

// Application delegate classes by name.
using DelegateFactory = std::function<std::unique_ptr<ShellAppDelegate>()>;
void registerDelegateClass(const std::string& name, DelegateFactory factory);

// Runs the application on a host: reads the command line, makes the
// delegate of the named class, launches it and runs the main loop. Returns
// the exit code. Before the launch it checks the configuration, the start
// page and the host; a bad command line or a failed check writes one line
// to standard error and gives kStartupErrorExitCode. Only the delegate
// class name is used; the principal class name must be empty.
int runApplication(Host& host, int argc, char** argv, const std::optional<std::string>& principalClassName,
                   const std::string& delegateClassName);

// runApplication on the desktop host. Defined by the host.
int applicationMain(int argc, char** argv, const std::optional<std::string>& principalClassName,
                    const std::string& delegateClassName);

}  // namespace shell
