#include "shell/view_controller.h"

#include <exception>

#include "platform/log.h"
#include "shell/application.h"
#include "shell/bundle.h"
#include "shell/device.h"

namespace shell {

class ViewControllerContext final : public ShellContext {
 public:
  ViewControllerContext(std::weak_ptr<ShellViewController> owner, std::shared_ptr<Dispatcher> dispatcher)
      : owner_(std::move(owner)), dispatcher_(std::move(dispatcher)) {}

  void sendPluginResult(const PluginResult& result, const std::string& callbackId) override {
    // Serialise on the sending thread; the main thread only hands it over.
    std::string payload = result.payloadFor(callbackId);
    dispatcher_->postToMain(
        [owner = owner_, callbackId, payload = std::move(payload), keep = result.keepCallback()] {
          if (const auto controller = owner.lock()) controller->deliverResult(callbackId, payload, keep);
        });
  }

  void runInBackground(std::function<void()> work) override { dispatcher_->runInBackground(std::move(work)); }

 private:
  std::weak_ptr<ShellViewController> owner_;
  std::shared_ptr<Dispatcher> dispatcher_;
};

ShellViewController::ShellViewController() = default;

ShellViewController::ShellViewController(ShellEnvironment environment) : environment_(std::move(environment)) {}

ShellViewController::~ShellViewController() = default;

void ShellViewController::loadViewIfNeeded() {
  if (viewLoaded_) return;
  viewLoaded_ = true;
  viewDidLoad();
}

void ShellViewController::loadConfig() {
  const ShellEnvironment& env = *environment_;
  std::string error;
  if (auto loaded = ShellConfig::load(env.configPath, error)) {
    config_ = std::move(*loaded);
  } else {
    platform::log("Configuration not loaded: " + error);
    config_ = ShellConfig{};
    config_.bundleRoot = env.configPath.parent_path() / "www";
  }
  if (env.startPage) {
    config_.bundleRoot = env.startPage->parent_path();
    config_.startPage = env.startPage->filename().string();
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
  if (!environment_) environment_ = Application::shared().environment();
  if (!environment_->dispatcher) environment_->dispatcher = platformDispatcher();
  loadConfig();
  WebViewOptions options;
  options.bundleRoot = config_.bundleRoot;
  webView_ = environment_->makeWebView(*this, options);
  startPageUri_ = bundleUri(config_.startPage);
  if (webView_) webView_->loadStartPage(startPageUri_);
}

void ShellViewController::viewWillAppear(bool) {}

void ShellViewController::viewDidUnload() {}

void ShellViewController::didReceiveMemoryWarning() {}

std::shared_ptr<ShellContext> ShellViewController::commandDelegate() {
  if (!context_) {
    if (!environment_) environment_ = Application::shared().environment();
    if (!environment_->dispatcher) environment_->dispatcher = platformDispatcher();
    context_ = std::make_shared<ViewControllerContext>(weak_from_this(), environment_->dispatcher);
  }
  return context_;
}

std::shared_ptr<Plugin> ShellViewController::getCommandInstance(const std::string& pluginName) {
  if (const auto it = plugins_.find(pluginName); it != plugins_.end()) return it->second;
  const auto className = config_.pluginClassFor(pluginName);
  if (!className) return nullptr;
  std::shared_ptr<Plugin> plugin;
  try {
    plugin = environment_->registry->create(*className);
    if (!plugin) return nullptr;
    plugin->setCommandDelegate(commandDelegate());
    plugin->pluginInitialize();
  } catch (const std::exception& e) {
    platform::log("Plugin " + pluginName + " failed to start: " + e.what());
    return nullptr;
  } catch (...) {
    platform::log("Plugin " + pluginName + " failed to start");
    return nullptr;
  }
  plugins_.emplace(pluginName, plugin);
  return plugin;
}

void ShellViewController::didReceiveScriptMessage(std::string_view json) {
  const nlohmann::json message = nlohmann::json::parse(json, nullptr, false);
  if (message.is_discarded()) {
    platform::log("Page message dropped: not JSON");
    return;
  }
  auto command = InvokedCommand::commandFromMessage(message);
  if (!command) {
    // Answer when there is a callback to answer, so the page does not wait.
    const auto id = message.is_object() ? message.find("callbackId") : message.end();
    if (message.is_object() && id != message.end() && id->is_string() && !id->get_ref<const std::string&>().empty()) {
      const std::string callbackId = id->get<std::string>();
      pendingCallbacks_.insert(callbackId);
      answerError(callbackId, CommandStatus::JSONException, "Malformed call: service and action must be texts");
    } else {
      platform::log("Page message dropped: no callback id");
    }
    return;
  }
  execute(*command);
}

void ShellViewController::execute(const InvokedCommand& command) {
  pendingCallbacks_.insert(command.callbackId());
  const auto plugin = getCommandInstance(command.className());
  if (!plugin) {
    answerError(command.callbackId(), CommandStatus::ClassNotFoundException,
                "Class not found: " + command.className());
    return;
  }
  if (!plugin->respondsToAction(command.methodName())) {
    answerError(command.callbackId(), CommandStatus::InvalidAction,
                "Invalid action: " + command.className() + "." + command.methodName());
    return;
  }
  try {
    plugin->execute(command.methodName(), command);
  } catch (const std::exception& e) {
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
  if (!keepCallback) pendingCallbacks_.erase(it);
  if (webView_) webView_->deliverResult(payload);
}

}  // namespace shell
