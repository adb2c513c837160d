/*
 * Keeps one process-wide current device and turns idiom settings into values. The built-in
 * settable device exists for the whole run and is installed first; another can replace it and null
 * brings it back. A mutex guards which device is installed, while the settable device's idiom is
 * atomic and needs no lock.
 */
#include "shell/device.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <mutex>
#include <string>

namespace shell {

namespace {

class SettableDevice final : public Device {
 public:
  std::optional<UserInterfaceIdiom> userInterfaceIdiom() const override { return idiom_.load(); }
  void set(UserInterfaceIdiom idiom) { idiom_.store(idiom); }

 private:
  std::atomic<UserInterfaceIdiom> idiom_{UserInterfaceIdiom::Unspecified};
};

std::mutex& deviceMutex() {
  static std::mutex mutex;
  return mutex;
}

const std::shared_ptr<SettableDevice>& settableDevice() {
  static const auto device = std::make_shared<SettableDevice>();
  return device;
}

// Returns a reference to the shared slot itself, so callers must hold deviceMutex while they use
// it.
std::shared_ptr<Device>& installedDevice() {
  static std::shared_ptr<Device> device = settableDevice();
  return device;
}

}  // namespace

std::optional<UserInterfaceIdiom> idiomFromSetting(std::string_view setting) {
  std::string name(setting);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (name == "unspecified") return UserInterfaceIdiom::Unspecified;
  if (name == "phone") return UserInterfaceIdiom::Phone;
  if (name == "pad") return UserInterfaceIdiom::Pad;
  if (name == "tv") return UserInterfaceIdiom::TV;
  if (name == "carplay") return UserInterfaceIdiom::CarPlay;
  if (name == "mac") return UserInterfaceIdiom::Mac;
  int number = 0;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), number);
  // The whole text must be a number: "2x" stops early and an overflowing one sets ec, so both give
  // nothing. A number without an enumerator, such as 7, is accepted and cast as it is.
  if (ec == std::errc() && end == name.data() + name.size() && !name.empty()) {
    return static_cast<UserInterfaceIdiom>(number);
  }
  return std::nullopt;
}

std::shared_ptr<Device> Device::currentDevice() {
  std::lock_guard lock(deviceMutex());
  return installedDevice();
}

void Device::setCurrentDevice(std::shared_ptr<Device> device) {
  std::lock_guard lock(deviceMutex());
  installedDevice() = device ? std::move(device) : settableDevice();
}

// Acts on the settable device even while another is installed; the value then shows once null
// restores it.
void Device::setIdiom(UserInterfaceIdiom idiom) { settableDevice()->set(idiom); }

}  // namespace shell
