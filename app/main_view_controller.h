#pragma once
// The main view controller: the shell's view controller, with nothing of
// its own.

#include "shell/view_controller.h"

namespace app {

class MainViewController : public shell::ShellViewController {
 public:
  MainViewController();

  void didReceiveMemoryWarning() override;
  void viewWillAppear(bool animated) override;
  void viewDidLoad() override;
  void viewDidUnload() override;
};

}  // namespace app
