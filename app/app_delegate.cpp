#include "app/app_delegate.h"

#include "app/main_view_controller.h"
#include "bridge/plugins.h"
#include "platform/accessory.h"
#include "platform/usb_printer_backend.h"

namespace app {

bool AppDelegate::application(shell::Application& application,
                              const shell::LaunchOptions& didFinishLaunchingWithOptions) {
  // Set before the base launch, so that it uses this controller instead of
  // making one of its own.
  viewController = std::make_shared<MainViewController>();
  // USB printers come from the kernel's printer-class devices; there is no
  // Bluetooth accessory backend here.
  platform::EAAccessoryManager::sharedAccessoryManager().setBackend(std::make_shared<platform::UsbPrinterBackend>());
  return ShellAppDelegate::application(application, didFinishLaunchingWithOptions);
}

void registerClasses() {
  shell::registerDelegateClass("AppDelegate", [] { return std::make_unique<AppDelegate>(); });
  bridge::registerPlugins(shell::PluginRegistry::shared());
}

}  // namespace app
