#pragma once
// The tablet plugin: tells the page whether the device is a tablet.

#include "shell/plugin.h"

namespace bridge {

class IsTablet : public shell::Plugin {
 public:
  IsTablet();

  // Page action; no arguments. Answers OK with the integer 1 on a pad and 0
  // on anything else, or Error with the reason when asking fails. Runs on
  // the main thread.
  void isTabletDevice(const shell::InvokedCommand& command);
};

}  // namespace bridge
