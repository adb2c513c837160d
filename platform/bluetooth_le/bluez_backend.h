#pragma once
// Bluetooth LE through BlueZ: bluetoothd's org.bluez objects on the system
// bus (DBUS_SYSTEM_BUS_ADDRESS when set), reached with GDBus from a thread of
// the backend's own, with its own GLib main context, so that a caller that
// blocks the app's main loop while it waits for callbacks never stalls it.
//
// The adapter is the first org.bluez.Adapter1; its Powered property gives
// PoweredOn or PoweredOff. Without a system bus, without org.bluez or
// without an adapter the state is Unsupported, and one line saying why
// ("Bluetooth LE: ...") goes to the log.
//
// A peripheral's identifier is its device object path. Scans set the
// adapter's discovery filter (LE transport, the service UUIDs, duplicate
// data) and start discovery while any central scans; a device's
// InterfacesAdded and its RSSI or ManufacturerData changes are
// advertisements. BlueZ keeps the company identifier of the manufacturer
// data apart; it is put back in front of the bytes, little-endian, as the
// advertisement carried it.
//
// Errors: a D-Bus time-out, or a link lost before the device's services were
// resolved, is CBErrorCode::ConnectionTimeout; every other failure is
// CBErrorCode::Failed with the D-Bus error name as its description.

#include <memory>

#include "platform/bluetooth_le/backend.h"

namespace platform {

class BlueZBackend final : public BluetoothLEBackend {
 public:
  // Starts the backend's thread, which connects to the bus and finds the
  // adapter; centrals opened meanwhile see Unknown, then the state found.
  BlueZBackend();
  ~BlueZBackend() override;
  BlueZBackend(const BlueZBackend&) = delete;
  BlueZBackend& operator=(const BlueZBackend&) = delete;

  std::unique_ptr<BluetoothLECentralLink> openCentral(std::weak_ptr<BluetoothLECentralEvents> events) override;

  // The adapter's state as known now.
  CBManagerState state() const;
  // Waits (real time) until the start is over; false when it took longer.
  bool waitUntilStarted(std::chrono::milliseconds bound) const;

  class Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace platform
