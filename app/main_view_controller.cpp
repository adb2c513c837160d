/*
 * The four lifecycle overrides hand each call straight on to the shell's base class, so code added
 * to one must keep that base call.
 */
#include "app/main_view_controller.h"

namespace app {

MainViewController::MainViewController() = default;

void MainViewController::didReceiveMemoryWarning() { ShellViewController::didReceiveMemoryWarning(); }

void MainViewController::viewWillAppear(bool animated) { ShellViewController::viewWillAppear(animated); }

void MainViewController::viewDidLoad() { ShellViewController::viewDidLoad(); }

void MainViewController::viewDidUnload() { ShellViewController::viewDidUnload(); }

}  // namespace app
