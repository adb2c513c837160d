#pragma once
// The shell view controller: it reads the configuration, creates the web
// view, loads the start page and routes the page's calls to plugins.

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "shell/dispatcher.h"
#include "shell/invoked_command.h"
#include "shell/plugin.h"
#include "shell/plugin_registry.h"
#include "shell/shell_config.h"
#include "shell/web_view.h"

namespace shell {

class ViewControllerContext;

// What a view controller needs from the program around it.
struct ShellEnvironment {
  std::function<std::unique_ptr<WebView>(WebViewDelegate&, const WebViewOptions&)> makeWebView;
  std::filesystem::path configPath;
  // A page file that replaces the configured start page; its folder becomes
  // the bundle.
  std::optional<std::filesystem::path> startPage;
  // An idiom setting that wins over the configuration file's.
  std::optional<std::string> deviceIdiom;
  PluginRegistry* registry = &PluginRegistry::shared();
  std::shared_ptr<Dispatcher> dispatcher;
  // Ends the app with an exit code (main thread); unset, a controller that
  // has to end the app only logs.
  std::function<void(int exitCode)> terminate;
};

class ShellViewController : public std::enable_shared_from_this<ShellViewController>, public WebViewDelegate {
 public:
  // A page whose process ends is loaded again, up to this many times within
  // kReloadWindow; one more end within it ends the app with
  // kPageKeepsEndingExitCode.
  static constexpr int kReloadsPerWindow = 3;
  static constexpr platform::Duration kReloadWindow = std::chrono::minutes(1);
  static constexpr int kPageKeepsEndingExitCode = 3;

  // Takes its environment from the running application.
  ShellViewController();
  explicit ShellViewController(ShellEnvironment environment);
  ~ShellViewController() override;
  ShellViewController(const ShellViewController&) = delete;
  ShellViewController& operator=(const ShellViewController&) = delete;

  // Loads the view once: viewDidLoad runs on the first call.
  void loadViewIfNeeded();
  bool isViewLoaded() const { return viewLoaded_; }

  // Reads the configuration, creates the web view and loads the start page.
  virtual void viewDidLoad();
  virtual void viewWillAppear(bool animated);
  virtual void viewDidUnload();
  virtual void didReceiveMemoryWarning();

  WebView* webView() const { return webView_.get(); }
  const ShellConfig& config() const { return config_; }
  // The address the start page was loaded from.
  const std::string& startPageUri() const { return startPageUri_; }

  // The plugin object for a page plugin name, made on first use and kept;
  // null when the name maps to no known class.
  std::shared_ptr<Plugin> getCommandInstance(const std::string& pluginName);
  // The context handed to plugins.
  std::shared_ptr<ShellContext> commandDelegate();

  // A page call (JSON text). Main thread. A message that is no call is
  // answered with an error when its callback id can be read.
  void didReceiveScriptMessage(std::string_view json) override;
  void didReceiveUnreadableScriptMessage(const std::optional<std::string>& callbackId,
                                         UnreadableMessage problem) override;
  // Drops the callbacks of the page that is gone and loads the start page
  // again, or ends the app when the page keeps ending. Main thread.
  void webContentProcessDidTerminate() override;
  // Runs a call: finds the plugin and its action and calls it, answering an
  // error when either is missing or the action throws. Main thread.
  void execute(const InvokedCommand& command);

 private:
  friend class ViewControllerContext;
  // Hands a result to the page if its callback is still waiting. Main thread.
  void deliverResult(const std::string& callbackId, const std::string& payload, bool keepCallback);
  void answerError(const std::string& callbackId, CommandStatus status, std::string message);
  // Answers a message that is no call, or logs it when it has no callback id.
  void refuseMessage(const std::optional<std::string>& callbackId, const std::string& error);
  void loadConfig();
  void ensureEnvironment();

  std::optional<ShellEnvironment> environment_;
  bool viewLoaded_ = false;
  ShellConfig config_;
  std::string startPageUri_;
  std::unique_ptr<WebView> webView_;
  std::shared_ptr<ViewControllerContext> context_;
  std::map<std::string, std::shared_ptr<Plugin>> plugins_;
  // Callback ids the page waits on: added with each call, removed with the
  // first result that does not keep the callback.
  std::set<std::string, std::less<>> pendingCallbacks_;
  // When the page was loaded again after its process ended, oldest first.
  std::deque<platform::TimePoint> reloads_;
};

}  // namespace shell
