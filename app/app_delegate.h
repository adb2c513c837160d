#pragma once
// The application delegate: installs the main view controller as the
// shell's view controller, then lets the shell launch.

#include "shell/application.h"

namespace app {

class AppDelegate : public shell::ShellAppDelegate {
 public:
  bool application(shell::Application& application, const shell::LaunchOptions& didFinishLaunchingWithOptions) override;
};

// Registers the application delegate class under the name "AppDelegate"
// and every page plugin class, for the shell to find by name.
void registerClasses();

}  // namespace app
