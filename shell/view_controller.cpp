/*
 * Runs the page's calls on plugins and carries the results back. A message is read into a command,
 * its callback id goes into pendingCallbacks_, and the plugin found through the configuration gets
 * the call. Results leave through ViewControllerContext, which serialises them on the sending
 * thread and posts them to the main thread, where deliverResult passes on those whose id is still
 * pending. Loading the view sets up environment, configuration, context and web view in that
 * order, because later steps use what earlier ones set.
 */
#include "shell/view_controller.h"

#include <exception>
#include <mutex>

#include "platform/log.h"
#include "shell/application.h"
#include "shell/bundle.h"
#include "shell/device.h"
#include "shell/page_message.h"
#include "shell/start_page.h"

namespace shell {

// Plugins share ownership of this context, so it can outlive the controller. It refers to the
// controller weakly, which avoids an ownership cycle and lets late results fall away. The mutex
// guards bundleRoot_ alone, since plugins may read it from other threads.
class ViewControllerContext final : public ShellContext {
 public:
  ViewControllerContext(std::weak_ptr<ShellViewController> owner, std::shared_ptr<Dispatcher> dispatcher)
      : owner_(std::move(owner)), dispatcher_(std::move(dispatcher)) {}

  void sendPluginResult(const PluginResult& result, const std::string& callbackId) override {
    // Serialise on the sending thread; the main thread only hands it over.
    std::string payload = result.payloadFor(callbackId);
    // The closure captures copies and not this, so it stays valid if the context is destroyed
    // before the main thread runs it.
    dispatcher_->postToMain(
        [owner = owner_, callbackId, payload = std::move(payload), keep = result.keepCallback()] {
          // lock gives null once the controller is gone; otherwise it keeps the controller alive
          // during the delivery.
          if (const auto controller = owner.lock()) controller->deliverResult(callbackId, payload, keep);
        });
  }

  void runInBackground(std::function<void()> work) override { dispatcher_->runInBackground(std::move(work)); }

  std::filesystem::path bundleRoot() const override {
    std::lock_guard lock(mutex_);
    return bundleRoot_;
  }
  void setBundleRoot(std::filesystem::path root) {
    std::lock_guard lock(mutex_);
    bundleRoot_ = std::move(root);
  }

 private:
  std::weak_ptr<ShellViewController> owner_;
  std::shared_ptr<Dispatcher> dispatcher_;
  mutable std::mutex mutex_;
  std::filesystem::path bundleRoot_;
};

ShellViewController::ShellViewController() = default;

ShellViewController::ShellViewController(ShellEnvironment environment) : environment_(std::move(environment)) {}

ShellViewController::~ShellViewController() = default;

void ShellViewController::loadViewIfNeeded() {
  if (viewLoaded_) return;
  // Set before the call, so that a nested loadViewIfNeeded does not run viewDidLoad again.
  viewLoaded_ = true;
  viewDidLoad();
}

void ShellViewController::ensureEnvironment() {
  // An environment given to the constructor is kept; the application's is fetched only when first
  // needed.
  if (!environment_) environment_ = Application::shared().environment();
  if (!environment_->dispatcher) environment_->dispatcher = platformDispatcher();
}

void ShellViewController::loadConfig() {
  const ShellEnvironment& env = *environment_;
  std::string error;
  if (auto loaded = ShellConfig::load(env.configPath, error)) {
    config_ = std::move(*loaded);
  } else {
    platform::log("Configuration not loaded: " + error);
    // The defaults name no plugins, so with this fallback a page call is answered with
    // ClassNotFoundException.
    config_ = ShellConfig{};
    config_.bundleRoot = env.configPath.parent_path() / "www";
  }
  if (const auto start = StartPage::locate(config_, env.startPage, error)) {
    // From here config_ holds the resolved folder and page, so the context, the web view and
    // startPageUri_ agree on them.
    config_.bundleRoot = start->bundleRoot;
    config_.startPage = start->page;
  } else {
    // The page will not be found; the view shows that.
    platform::log("No start page: " + error);
    if (env.startPage) {
      config_.bundleRoot = env.startPage->parent_path();
      config_.startPage = env.startPage->filename().string();
    }
  }
  std::optional<std::string> idiomSetting = env.deviceIdiom;
  if (!idiomSetting) idiomSetting = config_.preference("DeviceIdiom");
  if (idiomSetting) {
    if (const auto idiom = idiomFromSetting(*idiomSetting)) {
      Device::setIdiom(*idiom);
    } else {
      platform::log("Unknown device idiom \"" + *idiomSetting + "\"; the idiom stays unspecified");
    }
  }
}

void ShellViewController::viewDidLoad() {
  ensureEnvironment();
  loadConfig();
  // Called for its side effect: it creates context_ if needed, which the next line dereferences.
  commandDelegate();
  // Done before the web view exists, so that plugins called by the page find the folder set.
  context_->setBundleRoot(config_.bundleRoot);
  WebViewOptions options;
  options.bundleRoot = config_.bundleRoot;
  webView_ = environment_->makeWebView(*this, options);
  // Kept because webContentProcessDidTerminate loads the same address again.
  startPageUri_ = bundleUri(config_.startPage);
  if (webView_) webView_->loadStartPage(startPageUri_);
}

void ShellViewController::viewWillAppear(bool) {}

void ShellViewController::viewDidUnload() {}

void ShellViewController::didReceiveMemoryWarning() {}

std::shared_ptr<ShellContext> ShellViewController::commandDelegate() {
  if (!context_) {
    ensureEnvironment();
    // The controller must already be owned by a shared_ptr. Otherwise weak_from_this gives an
    // empty pointer, and as the context is kept, its results would never be delivered.
    context_ = std::make_shared<ViewControllerContext>(weak_from_this(), environment_->dispatcher);
  }
  return context_;
}

std::shared_ptr<Plugin> ShellViewController::getCommandInstance(const std::string& pluginName) {
  // Objects are kept by page name, not by class: two names mapped to one class get an object each.
  if (const auto it = plugins_.find(pluginName); it != plugins_.end()) return it->second;
  const auto className = config_.pluginClassFor(pluginName);
  if (!className) return nullptr;
  std::shared_ptr<Plugin> plugin;
  try {
    plugin = environment_->registry->create(*className);
    if (!plugin) return nullptr;
    // Must precede pluginInitialize, which may call commandDelegate() and so dereference this
    // pointer.
    plugin->setCommandDelegate(commandDelegate());
    plugin->pluginInitialize();
  } catch (const std::exception& e) {
    platform::log("Plugin " + pluginName + " failed to start: " + e.what());
    return nullptr;
  } catch (...) {
    platform::log("Plugin " + pluginName + " failed to start");
    return nullptr;
  }
  // Reached only after a successful start, so a plugin that threw is not kept and the next call
  // tries again with a new object.
  plugins_.emplace(pluginName, plugin);
  return plugin;
}

void ShellViewController::didReceiveScriptMessage(std::string_view json) {
  PageMessage message = PageMessage::read(json);
  if (message.command) {
    execute(*message.command);
  } else {
    refuseMessage(message.callbackId, message.error);
  }
}

void ShellViewController::didReceiveUnreadableScriptMessage(const std::optional<std::string>& callbackId,
                                                            UnreadableMessage problem) {
  refuseMessage(callbackId, PageMessage::describe(problem));
}

void ShellViewController::refuseMessage(const std::optional<std::string>& callbackId, const std::string& error) {
  if (!callbackId) {
    platform::log("Page message dropped, it has no callback id: " + error);
    return;
  }
  // Answered, so that the page does not wait for ever.
  pendingCallbacks_.insert(*callbackId);
  // The error takes the same posted route as plugin results, and deliverResult drops ids that are
  // not pending, hence the insert above.
  answerError(*callbackId, CommandStatus::JSONException, error);
}

void ShellViewController::webContentProcessDidTerminate() {
  // The page that asked is gone; late results for it are dropped.
  pendingCallbacks_.clear();
  const platform::TimePoint now = platform::now();
  while (!reloads_.empty() && now - reloads_.front() >= kReloadWindow) reloads_.pop_front();
  // Reloads that left the window are already removed. After ends at 0, 10 and 20 seconds, each
  // reloaded, another at 30 seconds finds three entries and ends the app; had it come at 60
  // seconds, the first entry would have expired and the page would load again.
  if (reloads_.size() >= static_cast<std::size_t>(kReloadsPerWindow)) {
    platform::log("The page ended " + std::to_string(kReloadsPerWindow + 1) +
                  " times within a minute; ending the app");
    if (environment_ && environment_->terminate) environment_->terminate(kPageKeepsEndingExitCode);
    return;
  }
  reloads_.push_back(now);
  platform::log("The page ended; loading the start page again (" + std::to_string(reloads_.size()) + " of " +
                std::to_string(kReloadsPerWindow) + " within a minute)");
  // Only the page starts afresh; plugins_ keeps its objects, so plugins carry their state over to
  // the new page.
  if (webView_) webView_->loadStartPage(startPageUri_);
}

void ShellViewController::execute(const InvokedCommand& command) {
  // Added before anything can answer, since the error replies below also pass through
  // deliverResult. The set holds a repeated id once, so the first final result ends the wait for
  // both calls.
  pendingCallbacks_.insert(command.callbackId());
  const auto plugin = getCommandInstance(command.className());
  // Null stands for an unmapped name, an unregistered class or a plugin that failed to start. The
  // page gets the same answer for all three; only a failed start is logged.
  if (!plugin) {
    answerError(command.callbackId(), CommandStatus::ClassNotFoundException,
                "Class not found: " + command.className());
    return;
  }
  // Checked first, so the result of plugin->execute below need not be looked at.
  if (!plugin->respondsToAction(command.methodName())) {
    answerError(command.callbackId(), CommandStatus::InvalidAction,
                "Invalid action: " + command.className() + "." + command.methodName());
    return;
  }
  try {
    plugin->execute(command.methodName(), command);
  } catch (const std::exception& e) {
    // If the action sent a final result before it threw, the id is gone by the time this error
    // arrives, and deliverResult drops it.
    answerError(command.callbackId(), CommandStatus::Error, e.what());
  } catch (...) {
    answerError(command.callbackId(), CommandStatus::Error, "Unknown error");
  }
}

void ShellViewController::answerError(const std::string& callbackId, CommandStatus status, std::string message) {
  commandDelegate()->sendPluginResult(PluginResult::messageAsString(status, std::move(message)), callbackId);
}

void ShellViewController::deliverResult(const std::string& callbackId, const std::string& payload, bool keepCallback) {
  const auto it = pendingCallbacks_.find(callbackId);
  if (it == pendingCallbacks_.end()) {
    platform::log("Result dropped: no call waits on callback " + callbackId);
    return;
  }
  // If results with the keep flag true, false and true arrive for one id, the first two go to the
  // page and the third is logged and dropped.
  if (!keepCallback) pendingCallbacks_.erase(it);
  if (webView_) webView_->deliverResult(payload);
}

}  // namespace shell
