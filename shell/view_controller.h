#pragma once
// The shell view controller: it reads the configuration, creates the web
// view, loads the start page and routes the page's calls to plugins.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "shell/dispatcher.h"
#include "shell/invoked_command.h"
#include "shell/plugin.h"
#include "shell/plugin_registry.h"
#include "shell/shell_config.h"
#include "shell/web_view.h"

namespace shell {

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
};

class ShellViewController : public std::enable_shared_from_this<ShellViewController>, public WebViewDelegate {
 public:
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

  // A page call (JSON text). Main thread.
  void didReceiveScriptMessage(std::string_view json) override;
  // Runs a call: finds the plugin and its action and calls it, answering an
  // error when either is missing or the action throws. Main thread.
  void execute(const InvokedCommand& command);

 private:
  friend class ViewControllerContext;
  // Hands a result to the page if its callback is still waiting. Main thread.
  void deliverResult(const std::string& callbackId, const std::string& payload, bool keepCallback);
  void answerError(const std::string& callbackId, CommandStatus status, std::string message);
  void loadConfig();

  std::optional<ShellEnvironment> environment_;
  bool viewLoaded_ = false;
  ShellConfig config_;
  std::string startPageUri_;
  std::unique_ptr<WebView> webView_;
  std::shared_ptr<ShellContext> context_;
  std::map<std::string, std::shared_ptr<Plugin>> plugins_;
  // Callback ids the page waits on: added with each call, removed with the
  // first result that does not keep the callback.
  std::set<std::string, std::less<>> pendingCallbacks_;
};

}  // namespace shell
