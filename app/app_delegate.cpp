#include "app/app_delegate.h"

#include "app/main_view_controller.h"
#include "bridge/plugins.h"

namespace app {

bool AppDelegate::application(shell::Application& application,
                              const shell::LaunchOptions& didFinishLaunchingWithOptions) {
  // Set before the base launch, so that it uses this controller instead of
  // making one of its own.
  viewController = std::make_shared<MainViewController>();
  return ShellAppDelegate::application(application, didFinishLaunchingWithOptions);
}

void registerClasses() {
  shell::registerDelegateClass("AppDelegate", [] { return std::make_unique<AppDelegate>(); });
  bridge::registerPlugins(shell::PluginRegistry::shared());
}

}  // namespace app
