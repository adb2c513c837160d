// The program entry: installs the Bluetooth LE backend of this machine
// (BlueZ), then runs the application loop with the delegate class named
// "AppDelegate".

#include <memory>
#include <optional>

#include "app/app_delegate.h"
#include "platform/bluetooth_le/bluez_backend.h"
#include "shell/application.h"

int main(int argc, char** argv) {
  // Without bluetoothd it reports no Bluetooth LE (and says why in the log).
  platform::setBluetoothLEBackend(std::make_shared<platform::BlueZBackend>());
  app::registerClasses();
  return shell::applicationMain(argc, argv, std::nullopt, "AppDelegate");
}
