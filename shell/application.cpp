/*
 * Takes the shell from its command line to its exit code. runApplication parses the options, finds
 * the delegate factory registered under the given name, and checks the configuration, start page
 * and host before it builds the Application and enters the host's loop. The delegate then puts up
 * a window whose view controller loads and shows the web view. Delegate classes must be registered
 * before runApplication looks them up, and the host must outlive the Application, which keeps a
 * reference to it.
 */
#include "shell/application.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string_view>

#include "platform/log.h"
#include "shell/device.h"
#include "shell/start_page.h"
#include "shell/watchdog.h"

namespace shell {

namespace {

// The Application built last and still alive, or null. No lock guards it, so building or
// destroying one must not overlap with its use on another thread.
Application* gShared = nullptr;

// Made on first call, as is the map below, so a class can be registered during static
// initialization whatever the order of the source files.
std::mutex& delegateMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<std::string, DelegateFactory>& delegateClasses() {
  static std::map<std::string, DelegateFactory> classes;
  return classes;
}

// Falls back on argv0 when the link cannot be read. If both fail the result is empty, and the
// default configuration path becomes plain "config.json" in the current directory.
std::filesystem::path programDirectory(const char* argv0) {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec && argv0 != nullptr) self = std::filesystem::absolute(argv0, ec);
  return self.parent_path();
}

// Why the app cannot show its page, before anything is shown: the
// configuration, the start page, then the host.
std::optional<std::string> startupError(const LaunchOptions& options, Host& host) {
  // The checks stop at the first problem. The configuration loaded here serves only the checks and
  // is dropped afterwards.
  std::string error;
  const auto config = ShellConfig::load(options.configPath, error);
  if (!config) return error;
  if (!StartPage::locate(*config, options.startPage, error)) return error;
  return host.startupError();
}

}  // namespace

const char* LaunchOptions::usage() {
  return "usage: pos_app [--config=FILE] [--start-page=FILE] [--device-idiom=IDIOM] [--watchdog=SECONDS]\n"
         "  --config=FILE         configuration file (default: config.json beside the program)\n"
         "  --start-page=FILE     start on this page; its folder (a link's: its file's) is served as the bundle\n"
         "  --device-idiom=IDIOM  unspecified, phone, pad, tv, carPlay, mac or a number\n"
         "  --watchdog=SECONDS    end the run with exit code 124 if it has not ended by then\n";
}

// A repeated option overrides the earlier one. Parsing goes on after --help, so a wrong option
// behind it still fails.
std::optional<LaunchOptions> LaunchOptions::parse(const std::vector<std::string>& arguments,
                                                  const std::filesystem::path& programDirectory,
                                                  std::string& error) {
  LaunchOptions options;
  options.configPath = programDirectory / "config.json";
  for (const std::string& argument : arguments) {
    // Only the first equals sign splits: "--config=a=b.json" has the value "a=b.json". Without
    // one, substr takes the whole argument as the name.
    const auto equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    const bool hasValue = equals != std::string::npos;
    const std::string value = hasValue ? argument.substr(equals + 1) : std::string();
    if (name == "--help" || name == "-h") {
      options.help = true;
      continue;
    }
    if (name != "--config" && name != "--start-page" && name != "--device-idiom" && name != "--watchdog") {
      error = "unknown option " + argument;
      return std::nullopt;
    }
    if (!hasValue || value.empty()) {
      error = name + " needs a value";
      return std::nullopt;
    }
    if (name == "--config") {
      // Made absolute now, so a later change of the working directory does not move it.
      options.configPath = std::filesystem::absolute(value);
    } else if (name == "--start-page") {
      options.startPage = std::filesystem::absolute(value);
    } else if (name == "--device-idiom") {
      if (!idiomFromSetting(value)) {
        error = "unknown device idiom " + value;
        return std::nullopt;
      }
      options.deviceIdiom = value;
    } else {
      char* end = nullptr;
      // strtod sets errno only on an error, so an old value would otherwise look like a range
      // error.
      errno = 0;
      const double seconds = std::strtod(value.c_str(), &end);
      // The whole text must be a number: "5s" stops at the "s" and is refused, while "0.5" passes.
      // "nan" and "inf" do parse, and the finite test turns them away.
      if (end == value.c_str() || *end != '\0' || errno != 0 || !std::isfinite(seconds) || seconds <= 0 ||
          seconds > 86400) {
        error = "--watchdog needs a number of seconds above 0 and up to 86400";
        return std::nullopt;
      }
      options.watchdogSeconds = seconds;
    }
  }
  return options;
}

// Remembers the Application that was shared before and takes its place; the destructor puts it
// back. Nested ones must therefore end in the reverse order of their making.
Application::Application(Host& host, LaunchOptions options, PluginRegistry& registry)
    : host_(host), options_(std::move(options)), registry_(registry), previous_(gShared) {
  gShared = this;
}

Application::~Application() { gShared = previous_; }

// Aborts when none exists, so code that may run without an Application asks hasShared first.
Application& Application::shared() {
  if (gShared == nullptr) {
    platform::log("No application is running");
    std::abort();
  }
  return *gShared;
}

bool Application::hasShared() { return gShared != nullptr; }

// The result refers back to this object, its host and its registry without owning them, so it must
// not be used after they are gone.
ShellEnvironment Application::environment() const {
  ShellEnvironment env;
  env.makeWebView = [&host = host_](WebViewDelegate& delegate, const WebViewOptions& options) {
    return host.createWebView(delegate, options);
  };
  env.configPath = options_.configPath;
  env.startPage = options_.startPage;
  env.deviceIdiom = options_.deviceIdiom;
  env.registry = &registry_;
  env.dispatcher = host_.dispatcher();
  env.terminate = [this](int exitCode) { terminate(exitCode); };
  return env;
}

void Application::terminate(int exitCode) const {
  const auto dispatcher = host_.dispatcher();
  if (dispatcher->isMainThread()) {
    host_.terminate(exitCode);
  } else {
    // The posted task captures the host and not this object, so it can still run after the
    // Application has ended, as long as the host lives.
    dispatcher->postToMain([&host = host_, exitCode] { host.terminate(exitCode); });
  }
}

ShellAppDelegate::~ShellAppDelegate() = default;

// A view controller set beforehand is kept. It has to be in the window before makeKeyAndVisible,
// which does nothing without one.
bool ShellAppDelegate::application(Application&, const LaunchOptions&) {
  window = std::make_shared<Window>();
  if (!viewController) viewController = std::make_shared<ShellViewController>();
  window->setRootViewController(viewController);
  window->makeKeyAndVisible();
  return true;
}

void Window::makeKeyAndVisible() {
  if (!rootViewController_) return;
  // Loading comes first because the web view is asked for only afterwards, and it may still be
  // null then.
  rootViewController_->loadViewIfNeeded();
  rootViewController_->viewWillAppear(false);
  if (WebView* view = rootViewController_->webView()) view->show();
}

// Registering a name again replaces its factory.
void registerDelegateClass(const std::string& name, DelegateFactory factory) {
  std::lock_guard lock(delegateMutex());
  delegateClasses()[name] = std::move(factory);
}

// Returns 1 for an unsupported application class, an unknown delegate name or a delegate that
// declines, the startup code for bad options or a failed check, 0 for help, and otherwise what the
// host's loop returns.
int runApplication(Host& host, int argc, char** argv, const std::optional<std::string>& principalClassName,
                   const std::string& delegateClassName) {
  if (principalClassName && !principalClassName->empty()) {
    platform::log("Only the shell's own application class is supported");
    return 1;
  }
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  std::string error;
  auto options = LaunchOptions::parse(arguments, programDirectory(argc > 0 ? argv[0] : nullptr), error);
  if (!options) {
    std::fprintf(stderr, "%s\n%s", error.c_str(), LaunchOptions::usage());
    return Application::kStartupErrorExitCode;
  }
  if (options->help) {
    std::fputs(LaunchOptions::usage(), stdout);
    return 0;
  }
  DelegateFactory factory;
  {
    std::lock_guard lock(delegateMutex());
    const auto it = delegateClasses().find(delegateClassName);
    // The factory is copied and called later without the lock, so it may itself register classes
    // without a deadlock.
    if (it != delegateClasses().end()) factory = it->second;
  }
  if (!factory) {
    platform::log("No application delegate class named " + delegateClassName);
    return 1;
  }
  if (const auto problem = startupError(*options, host)) {
    const std::string program = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "pos_app";
    std::fprintf(stderr, "%s: %s\n", program.c_str(), problem->c_str());
    return Application::kStartupErrorExitCode;
  }

  // Declared before the application and the delegate, so it is destroyed after them and their
  // teardown falls within its life.
  std::optional<Watchdog> watchdog;
  if (options->watchdogSeconds) {
    watchdog.emplace(std::chrono::duration_cast<platform::Duration>(
        std::chrono::duration<double>(*options->watchdogSeconds)));
  }
  Application application(host, *options, PluginRegistry::shared());
  int exitCode = 1;
  {
    std::unique_ptr<ShellAppDelegate> delegate = factory();
    if (delegate && delegate->application(application, application.launchOptions())) exitCode = host.run();
    // The delegate (window, view controller, plugins) ends before the host.
  }
  return exitCode;
}

}  // namespace shell
