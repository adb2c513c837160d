// The program entry: runs the application loop with the delegate class
// named "AppDelegate".

#include <optional>

#include "app/app_delegate.h"
#include "shell/application.h"

int main(int argc, char** argv) {
  app::registerClasses();
  return shell::applicationMain(argc, argv, std::nullopt, "AppDelegate");
}
