#pragma once
// The device the program runs on, as far as the page may ask about it: its
// interface idiom. A desktop has none of its own, so the idiom is a setting
// (command line or configuration file); unset, it is unspecified.

#include <memory>
#include <optional>
#include <string_view>

namespace shell {

// Interface idioms, numbered as the page side knows them.
enum class UserInterfaceIdiom : int {
  Unspecified = -1,
  Phone = 0,
  Pad = 1,
  TV = 2,
  CarPlay = 3,
  Mac = 5,
};

// Reads an idiom setting: a name ("unspecified", "phone", "pad", "tv",
// "carPlay", "mac", in any case) or its number. Nothing for anything else.
std::optional<UserInterfaceIdiom> idiomFromSetting(std::string_view setting);

class Device {
 public:
  virtual ~Device() = default;
  // The device's idiom; nothing when the device does not tell one.
  virtual std::optional<UserInterfaceIdiom> userInterfaceIdiom() const = 0;

  // The current device (a settable one, Unspecified until set).
  static std::shared_ptr<Device> currentDevice();
  // Replaces the current device (null restores the settable one).
  static void setCurrentDevice(std::shared_ptr<Device> device);
  // Sets the idiom of the settable device.
  static void setIdiom(UserInterfaceIdiom idiom);
};

}  // namespace shell
